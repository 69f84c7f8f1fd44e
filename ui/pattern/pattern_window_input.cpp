/*
 * Turns clicks, keys, wheel turns and button commands in a pattern window into document edits,
 * playback calls, scrolling or a changed selection. The Enter, digit and wheel edits meet in
 * setCells, which wraps them in a DocumentEdit and leaves the repaint of changed cells to the
 * document's listeners. A left click toggles a cell unless a click mode is armed; the armed modes
 * are kept once for the whole program, so a mode armed anywhere is used up by the next cell click
 * in whichever pattern window gets it.
 */
#include <QCoreApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <array>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/pattern_operations.h"
#include "document/playback.h"
#include "document/session.h"
#include "ui/pattern/pattern_dialogs.h"
#include "ui/pattern/pattern_window.h"
#include "ui/pattern/pattern_window_state.h"

using pattern_window_state::clickActivated;
using pattern_window_state::patternLength;

namespace {

constexpr int WheelStep = 120;  // one notch of a wheel, in eighths of a degree

struct ArmedMode {
    // The flag is separate from the prompt because a mode may be armed with no dialog at all.
    bool armed = false;
    // QPointer turns null when the dialog is destroyed elsewhere, so closePrompt never gets a
    // dangling pointer.
    QPointer<QDialog> prompt;
};
// Indexed by the value of ClickMode, so its size must grow with that enum.
std::array<ArmedMode, 3> armedModes;

ArmedMode& modeOf(ClickMode mode) { return armedModes[size_t(mode)]; }

void closePrompt(QDialog* prompt)
{
    if (prompt) {
        prompt->hide();
        // Deletion waits for the event loop because this can run inside the prompt's own rejected
        // signal, where deleting the sender at once would pull it from under its caller.
        prompt->deleteLater();
    }
}

// Disarms the mode and closes its prompt; true when it was armed.
bool takeMode(ClickMode mode)
{
    ArmedMode& armed = modeOf(mode);
    if (!armed.armed) return false;
    armed.armed = false;
    closePrompt(armed.prompt);
    armed.prompt = nullptr;
    return true;
}

// The next Loudness step above (up) or below a velocity, or the velocity itself at either end.
uint8_t steppedLoudness(uint8_t velocity, bool up)
{
    // Both searches rely on LoudnessValues rising. A velocity lying between two entries moves to
    // the neighbouring entry, so it need not be in the table itself.
    if (up) {
        for (int32_t value : LoudnessValues)
            if (value > velocity) return uint8_t(value);
    } else {
        for (auto value = std::rbegin(LoudnessValues); value != std::rend(LoudnessValues); ++value)
            if (*value < velocity) return uint8_t(*value);
    }
    return velocity;
}

}  // namespace

void PatternWindow::mousePressEvent(QMouseEvent* event)
{
    // The first click into a window that did not take the last click only activates it.
    if (clickActivated != this) {
        clickActivated = this;
        if (QMdiSubWindow* frame = subWindow(); frame && frame->mdiArea()) frame->mdiArea()->setActiveSubWindow(frame);
        setFocus();
        return;
    }
    // The groove handler comes first: a click it takes neither toggles a cell nor uses up an armed
    // mode.
    if (grooveClick(event)) return;
    if (event->button() == Qt::LeftButton)
        leftClick(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        rightClick(event->position().toPoint());
}

void PatternWindow::leftClick(QPoint point)
{
    Document& d = context_.document;
    // Done before the hit test, so even a click outside the cells makes this pattern current.
    setCurrentPattern(d, patternIndex_);
    int line = 0, step = 0;
    // A miss returns before takeMode, so an armed mode waits for a click that lands on a cell.
    if (!hitCell(point, line, step)) return;
    // takeMode disarms as it tests, so one click uses up one mode at most; if several are armed,
    // the later ones in this chain stay armed for the next clicks.
    if (takeMode(ClickMode::ClearBeat)) {
        ClearBeat(d, patternIndex_, step);
    } else if (takeMode(ClickMode::ClearLine)) {
        ClearLine(d, patternIndex_, line);
    } else if (takeMode(ClickMode::AutoFill)) {
        if (runAutoFillDialog(this, d, line)) markDocumentModified(d);
    } else {
        ToggleCell(d, patternIndex_, line, step);
    }
}

void PatternWindow::rightClick(QPoint point)
{
    const GridGeometry g = ComputeGridGeometry();
    // Only the height counts, so a right click on a line's name sounds that line as well.
    if (const int line = g.usable() ? g.lineAt(point.y()) : -1; line >= 0) AuditionLine(line);
}

bool PatternWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && grooveToolTip(static_cast<QHelpEvent*>(event))) return true;
    if (selectionEvent(event)) return true;
    // Escape stops playback anywhere in the frame, but first it cancels this window's selection.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !selection_.isEmpty()) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press, which reaches
        // keyPressEvent instead of triggering the shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PatternWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // One press cancels the armed modes and the selection together; the key goes on to the
        // base class only when there was neither.
        const bool cancelled = cancelClickModes();
        if (!selection_.isEmpty()) {
            // The old rectangle is still needed to know which cells to repaint, so it is taken out
            // in the same step that empties selection_.
            updateCells(std::exchange(selection_, QRect()));
        } else if (!cancelled) {
            QWidget::keyPressEvent(event);
        }
        return;
    }
    if (!editKey(event)) QWidget::keyPressEvent(event);
}

bool PatternWindow::editKey(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Left:
            moveFocusCell(0, -1, shift);
            return true;
        case Qt::Key_Right:
            moveFocusCell(0, 1, shift);
            return true;
        case Qt::Key_Up:
            moveFocusCell(-1, 0, shift);
            return true;
        case Qt::Key_Down:
            moveFocusCell(1, 0, shift);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            setCells(QRect(focusCell_, QSize(1, 1)), uint8_t(document().session.Loudness & 0xFF));
            return true;
        default:
            break;
    }
    // 1 (softest) to 6 (loudest): the steps of the Loudness control.
    const int digit = event->key() - Qt::Key_1;
    // Key 3 gives digit 2, the third entry. Keys outside the table's range fall through, and so do
    // digits with Ctrl held.
    if (digit >= 0 && digit < int(std::size(LoudnessValues)) && !(event->modifiers() & Qt::ControlModifier)) {
        setCells(QRect(focusCell_, QSize(1, 1)), uint8_t(LoudnessValues[digit]));
        return true;
    }
    return false;
}

void PatternWindow::moveFocusCell(int dLine, int dStep, bool select)
{
    const int steps = patternLength(document());
    // The anchor is set before the focus moves and then stays put while a selection exists. From
    // step 4, Shift+Right twice selects steps 4 to 6.
    if (select && selection_.isEmpty()) selectionAnchor_ = focusCell_;
    keyboardInUse_ = true;
    // With no steps the upper bound becomes 0 rather than -1, because std::clamp needs a lower
    // bound that does not exceed the upper.
    selectCells(selectionAnchor_,
                QPoint(std::clamp(focusCell_.x() + dStep, 0, std::max(0, steps - 1)),
                       std::clamp(focusCell_.y() + dLine, 0, LinesPerPattern - 1)),
                select);
}

void PatternWindow::revealFocusCell()
{
    const GridGeometry g = ComputeGridGeometry();
    if (!g.usable()) return;
    const int left = g.stepLeft(focusCell_.x(), document().values.Division);
    const int right = width() - g.scrollBarWidth;
    // Scrolls just far enough to bring the cell into view. With gridLeft 100, scrollX 50 and the
    // cell's left edge at 80, the new value is 30 and the cell starts at 100. On the right, a 10
    // pixel cell at 395 against an edge at 400 adds 6, its closing grid line included.
    if (g.scrollRange > 0 && left < g.gridLeft)
        scrollBar_->setValue(g.scrollX - (g.gridLeft - left));
    else if (g.scrollRange > 0 && left + g.cellWidth + 1 > right)
        scrollBar_->setValue(g.scrollX + left + g.cellWidth + 1 - right);
    // g still serves here although the sideways scroll may have changed, since line positions do
    // not depend on scrollX.
    const int top = g.lineTop(focusCell_.y());
    const int bottom = height() - g.scrollBarHeight;
    if (g.scrollRangeY > 0 && top < g.gridTop)
        lineScrollBar_->setValue(g.scrollY - (g.gridTop - top));
    else if (g.scrollRangeY > 0 && top + g.cellHeight + 1 > bottom)
        lineScrollBar_->setValue(g.scrollY + top + g.cellHeight + 1 - bottom);
}

void PatternWindow::setCells(const QRect& cells, uint8_t velocity)
{
    Document& d = context_.document;
    setCurrentPattern(d, patternIndex_);
    const int steps = patternLength(d);
    {
        // The whole rectangle is one step of the history.
        DocumentEdit edit(d, CellScope::pattern(patternIndex_));
        // The enclosing block ends the edit's lifetime before the repaint and the audition below.
        edit.setName("Set Velocity");
        for (int line = cells.top(); line <= cells.bottom(); ++line)
            for (int step = cells.left(); step <= cells.right() && step < steps; ++step)
                editCell(d, patternIndex_, line, step, velocity);
    }
    // The document's listeners repaint the cells; the focus ring shows from now on.
    keyboardInUse_ = true;
    // Asked for separately because a wheel edit may change a cell other than the focus cell.
    updateCells(QRect(focusCell_, QSize(1, 1)));
    if (velocity != 0 && cells.width() == 1 && cells.height() == 1 && !d.session.IsPlaying)
        auditionLine(d, cells.top(), velocity);  // nothing while the engine plays
}

void PatternWindow::wheelEvent(QWheelEvent* event)
{
    if (grooveWheel(event)) return;
    int line = 0, step = 0;
    const Document& d = document();
    const int turn = event->angleDelta().y();
    if (turn == 0 || !hitCell(event->position().toPoint(), line, step) || cellAt(d, patternIndex_, line, step) == 0) {
        // Anywhere else the wheel scrolls the grid, when it can: up and down the lines first.
        wheelTurn_ = 0;
        // A purely sideways turn goes to the horizontal bar, and so does a vertical one when the
        // lines all fit.
        QScrollBar* bar = lineScrollBar_->isVisible() && turn != 0 ? lineScrollBar_ : scrollBar_;
        if (bar->isVisible())
            QCoreApplication::sendEvent(bar, event);
        else
            event->ignore();
        return;
    }
    // One Loudness step a notch, however finely the wheel reports its turn.
    wheelTurn_ += turn;
    // The remainder is kept for the next event: three turns of 50 make 150, which gives one step
    // and leaves 30. A turn of -250 gives two steps down and leaves -10.
    for (; std::abs(wheelTurn_) >= WheelStep; wheelTurn_ -= wheelTurn_ > 0 ? WheelStep : -WheelStep) {
        // Read again on each pass, because the setCells of the pass before has changed the cell.
        const uint8_t now = cellAt(d, patternIndex_, line, step);
        const uint8_t next = steppedLoudness(now, wheelTurn_ > 0);
        // At either end of the scale the turn is used up without an edit, so no empty step enters
        // the history.
        if (next != now) setCells(QRect(step, line, 1, 1), next);
    }
    event->accept();
}

void PatternWindow::focusOutEvent(QFocusEvent* event)
{
    if (keyboardInUse_) updateCells(QRect(focusCell_, QSize(1, 1)));
    QWidget::focusOutEvent(event);
}

void PatternWindow::handleCommand(int commandId)
{
    Document& d = context_.document;
    switch (commandId) {
        case CMD_PLAY:
            playPattern(d, patternIndex_);
            break;
        case CMD_RECORD:
            playPattern(d, patternIndex_, true);
            break;
        case CMD_STOP:
            setCurrentPattern(d, patternIndex_);
            stopPlayback(d);
            break;
        case CMD_RENAME:
            runRenameDialog(this, d);
            break;
        default:
            break;
    }
    // Takes the keyboard back from the button or dialog, so the keys edit the grid again.
    setFocus();
}

void armClickMode(ClickMode mode, QDialog* prompt)
{
    ArmedMode& armed = modeOf(mode);
    // One prompt per mode: a second arming replaces the first prompt.
    if (armed.prompt != prompt) closePrompt(armed.prompt);
    armed.armed = true;
    armed.prompt = prompt;
    // Escape in the prompt itself leaves the mode as Escape in a pattern window does.
    if (prompt)
        QObject::connect(prompt, &QDialog::rejected, prompt, [mode, prompt] {
            // A replaced prompt can live on until its deferred deletion; the comparison keeps it
            // from disarming the mode that now belongs to its successor.
            if (modeOf(mode).prompt == prompt) takeMode(mode);
        });
}

bool cancelClickModes()
{
    bool cancelled = false;
    // The |= calls takeMode for every mode, where a short-circuiting || would stop at the first
    // one armed.
    for (ClickMode mode : {ClickMode::ClearBeat, ClickMode::ClearLine, ClickMode::AutoFill})
        cancelled |= takeMode(mode);
    return cancelled;
}

bool clickModeArmed(ClickMode mode) { return modeOf(mode).armed; }
