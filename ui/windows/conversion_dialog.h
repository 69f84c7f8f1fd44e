#pragma once
// The "CONVERT" dialog ("Drum Kit Conversion"): assigns a destination instrument to each line of
// the current kit, loads and saves the assignment, and converts the document.

#include "drumkit/kit_conversion.h"
#include "ui/widgets/table_dialog.h"

struct Document;

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

// The program's one conversion: kept from one opening of the dialog to the next.
KitConversion& theKitConversion();

class ConversionDialog : public TableDialog {
    Q_OBJECT
public:
    static constexpr int RowListId = 3001;
    static constexpr int NewId = 3003;
    static constexpr int LoadId = 3004;
    static constexpr int SaveAsId = 3005;
    static constexpr int SourceNameId = 3006;
    static constexpr int DestinationListId = 3007;
    static constexpr int DescriptionId = 3008;

    ConversionDialog(QWidget* owner, Document& document);

    void command(int id) override;

private:
    // Fills the rows; row L names destination instrument L (after New) or the map's entry (after Load).
    void showConversion(bool fromMap);
    void setRow(int row, int destination);
    void rowSelected(int row);
    void destinationChosen(int destination);
    void newDestinationKit();
    void loadConversion();
    void saveConversion();
    void convert();

    Document& document_;
    KitConversion& conversion_;
    QListWidget* rows_ = nullptr;
    QLabel* sourceName_ = nullptr;
    QComboBox* destinations_ = nullptr;
    QLineEdit* description_ = nullptr;
};
