/*
 * Lists the patterns in use and opens the window of the one the user picks. The list is rebuilt
 * from the document by refresh, which runs at construction, on the document changes the listener
 * selects and on a refresh command. Nothing is edited here: the button and a double-click both end
 * in retrievePattern, which hands a pattern number to the context's commands.
 */
#include "ui/windows/pattern_list_window.h"

#include <QLabel>
#include <QListWidget>

#include "document/document.h"
#include "document/session.h"

namespace {

using namespace platform;

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;

constexpr ControlSpec PatternListControls[] = {
    {"", PatternListWindow::ListId, ListBoxClass, Child | WS_BORDER | WS_VSCROLL | LBS_USETABSTOPS | LBS_NOTIFY, 7, 25,
     98, 124, WS_EX_CLIENTEDGE},
    {"&Retrieve Pattern", PatternListWindow::RetrieveId, ButtonClass, Child | WS_TABSTOP | BS_PUSHBUTTON, 25, 155, 56,
     14},
    {"Patterns in use:", 12000, StaticClass, Child | SS_LEFT, 7, 1, 71, 8},
    {"Total Patterns in file:", 12001, StaticClass, Child | SS_LEFT, 7, 7, 100, 8},
    {"Free Patterns:", 12002, StaticClass, Child | SS_LEFT, 7, 13, 71, 8},
    {"", PatternListWindow::OpenWindowsId, StaticClass, Child | SS_RIGHT, 85, 1, 20, 8},
    {"", PatternListWindow::PatternsId, StaticClass, Child | SS_RIGHT, 85, 7, 20, 8},
    {"", PatternListWindow::FreePatternsId, StaticClass, Child | SS_RIGHT, 85, 13, 20, 8},
};

// Layout units, scaled to pixels in createPatternListWindow.
constexpr int WindowWidthUnits = 121;
constexpr int WindowHeightUnits = 188;

}  // namespace

PatternListWindow::PatternListWindow(WindowContext context, QWidget* parent)
    : AuxWindowContent(context, parent), listening_(document().listeners, [this](const DocumentChange& change) {
          // Other kinds of change are ignored, as a rebuild would throw away the user's selection
          // for nothing.
          if (change.has(TitlesChanged | PatternCountChanged | DocumentReplaced)) refresh();
      })
{
    buildControls(PatternListControls);
    list_ = controlById<QListWidget>(this, ListId);
    // A double-click sends the same command as the button.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { handleCommand(RetrieveId); });
    // The listener reports later changes only, so the first filling has to be done here.
    refresh();
}

void PatternListWindow::refresh()
{
    const Document& d = document();
    list_->clear();
    setListTabStops(list_, {5, 20});
    // One clamped count serves the rows and both totals, so they agree: with 3 in use the list has
    // 3 rows and the free count is MaxPatterns - 3.
    const int inUse = std::clamp(patternsInUse(d), 0, MaxPatterns);
    for (int i = 0; i < inUse; ++i) list_->addItem(QString::asprintf("\t%2d.\t", i + 1) + latin1(patternTitle(d, i)));
    // A fallback for when the document has no current pattern within the list; -1 leaves an empty
    // list without a selection.
    list_->setCurrentRow(inUse > 0 ? 0 : -1);
    controlById<QLabel>(this, OpenWindowsId)->setText(QString::asprintf("%d", d.session.OpenPatternWindows));
    controlById<QLabel>(this, PatternsId)->setText(QString::asprintf("%d", inUse));
    controlById<QLabel>(this, FreePatternsId)->setText(QString::asprintf("%d", MaxPatterns - inUse));
    // Clearing the list lost the selection, so the current pattern is selected again. An index of
    // 2 picks the third row, and one outside the list keeps the fallback above.
    if (const int current = currentPattern(d); current >= 0 && current < inUse) list_->setCurrentRow(current);
}

void PatternListWindow::handleCommand(int commandId)
{
    if (commandId == RetrieveId)
        retrievePattern();
    else if (commandId == CMD_REFRESH_LIST)
        refresh();
}

void PatternListWindow::retrievePattern()
{
    const int row = list_->currentRow();
    // Without patterns or a selected row there is nothing to open, and the request is dropped
    // silently.
    if (patternsInUse(document()) == 0 || row < 0) return;
    // Rows count from 0 and pattern numbers from 1, so the first row asks for pattern 1.
    context_.commands.showPatternWindow(row + 1);
}

QMdiSubWindow* createPatternListWindow(QMdiArea* client, const WindowContext& context)
{
    // The position follows the client area: a bottom of 800 puts the window 100 down, and 10 in
    // from the left edge.
    const ScreenRect rect = recordedClientRect();
    return createAuxSubWindow(client, "PatList", new PatternListWindow(context), QStringLiteral("Pattern List"),
                              rect.left + 10, rect.bottom / 8, WindowWidthUnits * LayoutUnitX(),
                              WindowHeightUnits * LayoutUnitY());
}
