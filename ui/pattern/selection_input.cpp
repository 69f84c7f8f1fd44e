/*
 * Turns keys, Shift-drags and tooltip requests in a pattern window into a cell selection and the
 * commands that act on it. selectionEvent is the entry: keys are matched by commandOfKey and run
 * by runSelectionCommand, while the mouse goes through hitCell or cellNear to selectCells, which
 * changes anchor, focus cell and selection together. Points and QRects hold the step as x and the
 * line as y; cellRectOf converts them for the document's functions. The clipboard is shared by all
 * pattern windows.
 */
#include "ui/pattern/selection_input.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolTip>

#include <optional>

#include "document/pattern_selection.h"
#include "document/session.h"
#include "ui/pattern/pattern_window.h"
#include "ui/pattern/pattern_window_state.h"
#include "ui/pattern/velocity_dialog.h"

namespace {

// commandOfKey searches this list, so a command left out of it would not answer to its keys here,
// even with an entry in selectionKeys.
constexpr SelectionCommand SelectionCommands[] = {
    SelectionCommand::Cut,       SelectionCommand::Copy,       SelectionCommand::Paste,    SelectionCommand::Delete,
    SelectionCommand::ShiftLeft, SelectionCommand::ShiftRight, SelectionCommand::Velocity,
};

// Shown through fromLatin1, so the text has to stay within Latin-1. The keys are written out by
// hand and must follow any change in selectionKeys.
constexpr const char* GridTip =
    "Click: fill or empty a cell\n"
    "Shift+drag: select a rectangle of cells (Shift+arrows from the focus cell)\n"
    "Ctrl+X, Ctrl+C, Ctrl+V: cut, copy, paste at the selection or the focus cell\n"
    "Delete: empty the selection\n"
    "Ctrl+Left, Ctrl+Right: shift the selection by a step\n"
    "Ctrl+E: set, scale or ramp the selection's velocities\n"
    "Esc: end the selection\n"
    "Ctrl+wheel, Shift+wheel: a filled cell's probability, ratchet\n"
    "Ctrl+right click: a filled cell's probability, ratchet and loop condition";

// What was cut or copied last, in any pattern window: it pastes into every pattern.
CellClipboard& clipboard()
{
    static CellClipboard cells;
    return cells;
}

CellRect cellRectOf(const QRect& cells) { return {cells.top(), cells.left(), cells.height(), cells.width()}; }

std::optional<SelectionCommand> commandOfKey(const QKeyEvent* event)
{
    // Other modifiers are dropped, among them the keypad flag, so Delete on the keypad matches
    // too. Shift stays in the comparison, which is why Shift+Delete is no command here.
    constexpr Qt::KeyboardModifiers Modifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    const QKeySequence pressed(QKeyCombination(event->modifiers() & Modifiers, Qt::Key(event->key())));
    for (SelectionCommand command : SelectionCommands)
        if (selectionKeys(command).contains(pressed)) return command;
    return std::nullopt;
}

// While one of these modes is armed, selectionEvent leaves the press alone, so a Shift+click does
// not start a selection.
bool clickModeWaiting()
{
    return clickModeArmed(ClickMode::ClearBeat) || clickModeArmed(ClickMode::ClearLine) ||
           clickModeArmed(ClickMode::AutoFill);
}

}  // namespace

QList<QKeySequence> selectionKeys(SelectionCommand command)
{
    switch (command) {
        case SelectionCommand::Cut:
            return {QKeySequence(Qt::CTRL | Qt::Key_X)};
        case SelectionCommand::Copy:
            return {QKeySequence(Qt::CTRL | Qt::Key_C)};
        case SelectionCommand::Paste:
            return {QKeySequence(Qt::CTRL | Qt::Key_V)};
        case SelectionCommand::Delete:
            return {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)};
        case SelectionCommand::ShiftLeft:
            return {QKeySequence(Qt::CTRL | Qt::Key_Left)};
        case SelectionCommand::ShiftRight:
            return {QKeySequence(Qt::CTRL | Qt::Key_Right)};
        case SelectionCommand::Velocity:
            return {QKeySequence(Qt::CTRL | Qt::Key_E)};
    }
    // A value outside the enum gets no keys, and commandOfKey can never match it.
    return {};
}

// Returns true when the event is used up here and false when the caller should go on with it.
bool PatternWindow::selectionEvent(QEvent* event)
{
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            // The window takes its keys before the menu's shortcuts of the same commands.
            const std::optional<SelectionCommand> command = commandOfKey(static_cast<QKeyEvent*>(event));
            // Left before accept(), so that other keys can still trigger the menu's shortcuts.
            if (!command) return false;
            event->accept();
            // An accepted ShortcutOverride is followed by a KeyPress for the same key; running the
            // command on both would do it twice.
            if (event->type() == QEvent::KeyPress) runSelectionCommand(*command);
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            dragging_ = false;  // a release this window never saw ends a drag too
            // The first click into a window only activates it, and an armed prompt takes the click.
            if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ShiftModifier) ||
                pattern_window_state::clickActivated != this || clickModeWaiting())
                return false;
            int line = 0, step = 0;
            if (!hitCell(mouse->position().toPoint(), line, step)) return false;
            setCurrentPattern(context_.document, patternIndex_);
            dragging_ = true;
            // The drag starts as a selection of one cell. Later moves keep this anchor and change
            // the focus end.
            selectCells(QPoint(step, line), QPoint(step, line), true);
            return true;
        }
        case QEvent::MouseMove:
            if (!dragging_) return false;
            // cellNear rather than hitCell, so that the drag goes on when the pointer leaves the
            // grid.
            selectCells(selectionAnchor_, cellNear(static_cast<QMouseEvent*>(event)->position().toPoint()), true);
            return true;
        case QEvent::MouseButtonRelease:
            // Releasing another button does not end the drag. The selection itself outlasts the
            // release.
            if (!dragging_ || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            dragging_ = false;
            return true;
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            int line = 0, step = 0;
            if (!hitCell(help->pos(), line, step)) return false;
            QToolTip::showText(help->globalPos(), QString::fromLatin1(GridTip), this);
            return true;
        }
        default:
            return false;
    }
}

void PatternWindow::selectCells(QPoint anchor, QPoint focus, bool select)
{
    const QRect before = selection_;
    const QPoint ringBefore = focusCell_;
    selectionAnchor_ = anchor;
    focusCell_ = focus;
    // Both corners inside: QRect::normalized() would leave them out of a rectangle drawn up or left.
    selection_ = select ? QRect(QPoint(std::min(anchor.x(), focus.x()), std::min(anchor.y(), focus.y())),
                                QPoint(std::max(anchor.x(), focus.x()), std::max(anchor.y(), focus.y())))
                        : QRect();
    revealFocusCell();
    // Old and new places are both redrawn, or the marks would stay where they were. The ring's
    // cells are updated separately because without a selection no rectangle covers them.
    updateCells(before);
    updateCells(selection_);
    updateCells(QRect(ringBefore, QSize(1, 1)));
    updateCells(QRect(focusCell_, QSize(1, 1)));
    if (selection_ != before) showSelectionStatus();
}

// The cell under the point or, outside the grid, the closest one at its edge. With no usable grid
// or no steps it returns the present focus cell, so a drag changes nothing at that end.
QPoint PatternWindow::cellNear(QPoint point) const
{
    const GridGeometry g = ComputeGridGeometry();
    const int steps = pattern_window_state::patternLength(document());
    if (!g.usable() || steps <= 0) return focusCell_;
    const int y = std::max(point.y(), g.gridTop);
    // After y has been raised to the grid's top, a negative answer is taken to mean below the last
    // line.
    const int line = g.lineAt(y) >= 0 ? g.lineAt(y) : LinesPerPattern - 1;
    // Window x becomes pattern x by taking off the name column and adding the scroll. In a pattern
    // of 16 steps a result of 20 is cut to 15 below.
    const int step = g.stepAt(std::max(point.x() - g.gridLeft + g.scrollX, 0), document().values.Division);
    return QPoint(std::min(step, steps - 1), line);
}

void PatternWindow::showSelectionStatus()
{
    auto* frame = qobject_cast<QMainWindow*>(window());
    QStatusBar* bar = frame ? frame->findChild<QStatusBar*>() : nullptr;
    if (!bar) return;
    static const QString Prefix = QStringLiteral("Selected: ");
    if (selection_.isEmpty()) {
        // Other parts may use the status bar too, so a message is cleared only if it starts with
        // this prefix. The text shown below must therefore keep it in front.
        if (bar->currentMessage().startsWith(Prefix)) bar->clearMessage();
        return;
    }
    bar->showMessage(Prefix + QStringLiteral("%1 × %2 cells. Ctrl+X cut, Ctrl+C copy, Ctrl+V paste, Delete empty, "
                                             "Ctrl+Left/Right shift, Ctrl+E velocity, Esc ends the selection")
                                  .arg(selection_.height())
                                  .arg(selection_.width()));
}

// Acts on the selection or, when there is none, on the focus cell as a rectangle of one by one.
// The pattern is made current first, whichever command follows.
void PatternWindow::runSelectionCommand(SelectionCommand command)
{
    Document& d = context_.document;
    setCurrentPattern(d, patternIndex_);
    const bool selected = !selection_.isEmpty();
    const QRect target = selected ? selection_ : QRect(focusCell_, QSize(1, 1));
    const CellRect cells = cellRectOf(target);
    switch (command) {
        case SelectionCommand::Cut:
        case SelectionCommand::Copy:
            // Cutting or copying nothing keeps the earlier clipboard instead of replacing it with
            // an empty one.
            if (CellClipboard taken = command == SelectionCommand::Cut ? cutCells(d, patternIndex_, cells)
                                                                       : copyCells(d, patternIndex_, cells);
                !taken.empty())
                clipboard() = taken;
            break;
        case SelectionCommand::Paste:
            // What was pasted is selected, ready to be shifted or ramped.
            if (const CellRect pasted = pasteCells(d, patternIndex_, target.top(), target.left(), clipboard());
                !pasted.empty())
                selectCells(QPoint(pasted.step, pasted.line),
                            QPoint(pasted.step + pasted.steps - 1, pasted.line + pasted.lines - 1), true);
            break;
        case SelectionCommand::Delete:
            deleteCells(d, patternIndex_, cells);
            break;
        case SelectionCommand::ShiftLeft:
        case SelectionCommand::ShiftRight: {
            // The selection, or the focus cell, follows the cells it moved.
            const CellRect moved =
                shiftCells(d, patternIndex_, cells,
                           command == SelectionCommand::ShiftLeft ? ShiftDirection::Left : ShiftDirection::Right);
            // The distance comes from where the cells really ended up, and is 0 if nothing moved.
            // Cells going from step 4 to step 3 give -1, which shifts anchor and focus alike and
            // so keeps the selection's size.
            const QPoint by(moved.empty() ? 0 : moved.step - cells.step, 0);
            // Passing selected on keeps a lone focus cell from turning into a selection.
            selectCells(selectionAnchor_ + by, focusCell_ + by, selected);
            break;
        }
        case SelectionCommand::Velocity:
            runVelocityDialog(this, d, patternIndex_, cells);
            break;
    }
}
