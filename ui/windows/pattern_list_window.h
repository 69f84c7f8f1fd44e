#pragma once
// The "Pattern List" window: every pattern by number and title, the counts of open windows,
// patterns and free patterns, and Retrieve, which brings a pattern's window forward or opens it.

#include "document/document_change.h"
#include "ui/widgets/aux_window.h"

class QListWidget;

class PatternListWindow : public AuxWindowContent {
    Q_OBJECT
public:
    static constexpr int ListId = 111;
    static constexpr int RetrieveId = 112;
    static constexpr int OpenWindowsId = 11000;
    static constexpr int PatternsId = 11001;
    static constexpr int FreePatternsId = 11002;

    explicit PatternListWindow(WindowContext context, QWidget* parent = nullptr);

    void refresh() override;
    void handleCommand(int commandId) override;

private:
    void retrievePattern();
    QListWidget* list_ = nullptr;
    ScopedListener listening_;
};

QMdiSubWindow* createPatternListWindow(QMdiArea* client, const WindowContext& context);
