#pragma once
// The "Inst" window: the instruments of the DrumKit with their keys, the name and key fields,
// Load, Save as..., Set as Default and Convert D/K.

#include <memory>
#include <string>

#include "document/document_change.h"

#include "ui/widgets/aux_window.h"

class QLineEdit;
class QListWidget;

class DrumKitWindow : public AuxWindowContent {
    Q_OBJECT
public:
    static constexpr int NameFieldId = 702;
    static constexpr int KeyFieldId = 703;
    static constexpr int KeyArrowsId = 11000;
    static constexpr int InstrumentListId = 701;
    static constexpr int LoadId = 601;
    static constexpr int SaveAsId = 602;
    static constexpr int SetAsDefaultId = 604;
    static constexpr int ConvertId = 605;

    explicit DrumKitWindow(WindowContext context, QWidget* parent = nullptr);
    ~DrumKitWindow() override;

    // CMD_REFRESH_LIST: the title, the list from the DrumKit, record 0 in the fields.
    void refresh() override;
    bool refreshesOnActivation() const override { return false; }
    void handleCommand(int commandId) override;

    int SelectedInstrument() const { return selectedInstrument_; }
    bool KitFromFile() const { return kitFromFile_; }
    // Title: "Drum Kit" (the first 8 characters of the title), " - " and KitName.
    void setTitleFromKitName();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list from the DrumKit, record 0 in the fields.
    void showKit();
    void selectInstrument(int line);
    void nameCommitted();
    void keyCommitted(int key);
    // The list, the fields and the title follow every change of the kit, undo included.
    void documentChanged(const DocumentChange& change);
    void loadKit();
    void saveKitAs();
    void setAsDefault();
    void convertKit();

    QLineEdit* nameField_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    QListWidget* list_ = nullptr;
    int selectedInstrument_ = 0;
    std::string kitFilePath_;
    bool kitFromFile_ = false;
    std::string lastShownName_;
    std::unique_ptr<ScopedListener> listening_;
};

QMdiSubWindow* createDrumKitWindow(QMdiArea* client, const WindowContext& context);
