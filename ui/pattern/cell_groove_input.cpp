/*
 * Lets the user change the probability, ratchet and loop condition of a filled pattern cell,
 * through a small popup or the wheel, and mute or solo lines by clicking their names. The document
 * holds the values: the popup's fields write each change to it, and showCell then reads the cell
 * back into the fields. The PatternWindow hooks first test whether the event is theirs and return
 * false if not, having changed nothing. The click and wheel hooks make the window's pattern
 * current before they edit or open the popup.
 */
#include "ui/pattern/cell_groove_input.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "document/document.h"
#include "document/groove_edit.h"
#include "document/session.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/groove_controls.h"
#include "ui/pattern/pattern_window.h"
#include "ui/widgets/window_layout.h"

namespace {

using platform::ControlSpec;
using namespace platform;  // style bits

// One notch is 15 degrees, and Qt reports wheel turns in eighths of a degree: 15 * 8 = 120.
constexpr int WheelNotch = 120;  // eighths of a degree

constexpr ControlSpec CellPopupControls[] = {
    {"", CellPopupTitle, StaticClass, ShownControl | SS_LEFT | SS_NOPREFIX, 6, 4, 110, 8},
    {"&Probability (%):", -1, StaticClass, ShownControl | SS_LEFT, 6, 18, 62, 8},
    {"", CellProbabilityField, SpinBoxClass, TabControl, 70, 15, 46, 13},
    {"&Ratchet (hits):", -1, StaticClass, ShownControl | SS_LEFT, 6, 34, 62, 8},
    {"", CellRatchetField, SpinBoxClass, TabControl, 70, 31, 46, 13},
    {"Plays on &loop:", -1, StaticClass, ShownControl | SS_LEFT, 6, 50, 62, 8},
    {"", CellLoopField, SpinBoxClass, TabControl, 70, 47, 46, 13},
    {"of &every (loops):", -1, StaticClass, ShownControl | SS_LEFT, 6, 66, 62, 8},
    {"", CellEveryLoopsField, SpinBoxClass, TabControl, 70, 63, 46, 13},
};

// The loop field's upper bound is a starting value; showCell lowers it to the cell's own cycle
// length.
constexpr SpinRange CellRanges[] = {
    {CellProbabilityField, 1, 100, 0, 1},
    {CellRatchetField, 1, engine::MaxRatchet, 0, 1},
    {CellLoopField, 1, engine::MaxConditionLoops, 0, 1},
    {CellEveryLoopsField, 1, engine::MaxConditionLoops, 0, 1},
};

// The limits for hits and loops are written out in these texts, while CellRanges takes them from
// the engine's constants, so a changed constant has to be carried over here by hand.
constexpr ControlTip CellTips[] = {
    {CellProbabilityField,
     "The chance that the cell plays at a pass, 1 to 100 %. Which passes play is fixed "
     "by the document's seed: New Variation chooses again."},
    {CellRatchetField, "Hits in the step, 1 to 4, spread evenly over it."},
    {CellLoopField, "The cell plays only on this loop of every few loops (the measure in a song)."},
    {CellEveryLoopsField, "The length of the loop condition's cycle, 1 to 8 loops: 1 plays on every loop."},
};

// A missing field reads as 0, which lies below the ranges of the fields.
double spinValue(const QWidget* window, int id)
{
    const auto* spin = platform::controlById<QDoubleSpinBox>(window, id);
    return spin ? spin->value() : 0;
}

// The tip over a line's name (step -1) or a filled cell: its groove and how to change it.
QString grooveTipText(const Document& d, int pattern, int line, int step)
{
    const std::string_view name = instrumentName(d, line);
    const QString instrument = QString::fromLatin1(name.data(), qsizetype(name.size()));
    // A line that is both muted and soloed is described as muted, since that is tested first.
    if (step < 0) {
        QString state;
        if (lineMuted(d, pattern, line))
            state = QStringLiteral(" (muted)");
        else if (lineSoloed(d, pattern, line))
            state = QStringLiteral(" (solo)");
        return QStringLiteral("%1%2: click to mute or unmute, Ctrl+click to solo, right click to hear it")
            .arg(instrument, state);
    }
    // Ratchet and loop condition are named only when they differ from the plain 1: a cell at 75 %
    // with two hits on the first of four loops reads "75 %, 2 hits, loop 1 of 4".
    const CellCondition condition = cellCondition(d, pattern, line, step);
    QString groove = QStringLiteral("%1 %").arg(cellProbability(d, pattern, line, step));
    if (const int hits = cellRatchet(d, pattern, line, step); hits > 1) groove += QStringLiteral(", %1 hits").arg(hits);
    if (condition.everyLoops > 1)
        groove += QStringLiteral(", loop %1 of %2").arg(condition.loop).arg(condition.everyLoops);
    return QStringLiteral(
               "%1, step %2: %3\nCtrl+wheel: probability, Shift+wheel: ratchet, Ctrl+right click: probability, ratchet "
               "and loop condition")
        .arg(instrument)
        .arg(step + 1)
        .arg(groove);
}

}  // namespace

// Moves to the next multiple of ProbabilityWheelStep instead of adding the step. With a step of
// 10, for example, 73 goes up to 80 or down to 70, and 100 stays 100 going up.
int steppedProbability(int percent, bool up)
{
    if (up) return std::min(100, (percent / ProbabilityWheelStep + 1) * ProbabilityWheelStep);
    // Subtracting 1 first makes an exact multiple move on: with a step of 10, 80 gives 79 / 10 *
    // 10 = 70. From 10 the result would be 0, so the percentage is returned unchanged and the
    // wheel cannot reach 0.
    const int below = (percent - 1) / ProbabilityWheelStep * ProbabilityWheelStep;
    return below >= ProbabilityWheelStep ? below : percent;
}

// Edits one cell, fixed at construction by pattern, line and step. The document is kept by
// reference and has to outlive the popup.
CellGroovePopup::CellGroovePopup(QWidget* owner, Document& d, int pattern, int line, int step)
    : QFrame(owner, Qt::Popup), d_(d), pattern_(pattern), line_(line), step_(step)
{
    setObjectName(QStringLiteral("CellGroovePopup"));
    // grooveClick creates the popup with new and keeps no pointer, so closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The table uses SpinBoxClass, which is not a built-in control class, so it is registered
    // before the controls are created.
    registerSpinBoxClass();
    platform::createControls(this, CellPopupControls, {LayoutUnitX(), LayoutUnitY()});
    SetChildFonts(this);
    // The controls reach 116 units across (70 + 46) and 76 down (63 + 13); 6 more each way leave a
    // margin.
    setFixedSize(122 * LayoutUnitX(), 82 * LayoutUnitY());
    // A range can move a field's value and so emit valueChanged; set before the connections below,
    // it cannot write to the document.
    setSpinRanges(this, CellRanges);
    setControlTips(this, CellTips);
    const std::string_view name = instrumentName(d, line);
    platform::controlById<QLabel>(this, CellPopupTitle)
        ->setText(
            QStringLiteral("%1, step %2").arg(QString::fromLatin1(name.data(), qsizetype(name.size()))).arg(step + 1));
    auto field = [this](int id) { return platform::controlById<QDoubleSpinBox>(this, id); };
    connect(field(CellProbabilityField), &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // The fields hold doubles and int() cuts off the fraction, so 0.5 is added to round:
        // 2.9999 becomes 3, not 2.
        setCellProbability(d_, pattern_, line_, step_, int(value + 0.5));
        showCell();
    });
    connect(field(CellRatchetField), &QDoubleSpinBox::valueChanged, this, [this](double value) {
        setCellRatchet(d_, pattern_, line_, step_, int(value + 0.5));
        showCell();
    });
    connect(field(CellLoopField), &QDoubleSpinBox::valueChanged, this,
            [this](double value) { setCondition(int(value + 0.5), int(spinValue(this, CellEveryLoopsField) + 0.5)); });
    connect(field(CellEveryLoopsField), &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // A shorter cycle takes the loop along to its last loop.
        const int every = int(value + 0.5);
        // With loop 4 of 4, a new cycle of 2 gives loop 2 of 2; lengthening it again to 4 leaves
        // loop 2 of 4.
        setCondition(std::min(int(spinValue(this, CellLoopField) + 0.5), every), every);
    });
    showCell();
}

// Two fields edit one condition, so the changed one is passed together with the other's present
// value and both are written at once.
void CellGroovePopup::setCondition(int loop, int everyLoops)
{
    setCellCondition(d_, pattern_, line_, step_, {loop, everyLoops});
    showCell();
}

void CellGroovePopup::showCell()
{
    const CellCondition condition = cellCondition(d_, pattern_, line_, step_);
    showSpinValue(this, CellProbabilityField, cellProbability(d_, pattern_, line_, step_));
    showSpinValue(this, CellRatchetField, cellRatchet(d_, pattern_, line_, step_));
    // The loop is at most the cycle's length.
    if (auto* loop = platform::controlById<QDoubleSpinBox>(this, CellLoopField)) {
        // Lowering the maximum below the shown loop makes Qt clamp the value and emit
        // valueChanged, which would call setCondition again while the fields are only half
        // updated.
        const QSignalBlocker quiet(loop);
        loop->setMaximum(condition.everyLoops);
    }
    // Comes after the new maximum, as a value above the old one would be clamped: with a maximum
    // of 1, loop 3 of 4 would show as 1.
    showSpinValue(this, CellLoopField, condition.loop);
    showSpinValue(this, CellEveryLoopsField, condition.everyLoops);
}

// --- the pattern window's hooks ---

bool PatternWindow::grooveClick(QMouseEvent* event)
{
    Document& d = context_.document;
    const QPoint point = event->position().toPoint();
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (event->button() == Qt::RightButton && control) {
        int line = 0, step = 0;
        // An empty cell has no groove to edit, so Ctrl+right click opens the popup on filled cells
        // only.
        if (!hitCell(point, line, step) || cellAt(d, patternIndex_, line, step) == 0) return false;
        setCurrentPattern(d, patternIndex_);
        auto* popup = new CellGroovePopup(this, d, patternIndex_, line, step);
        popup->move(mapToGlobal(point));
        popup->show();
        return true;
    }
    // A click on a line's name; while a click prompt waits for the grid, names stay as they are.
    const GridGeometry g = ComputeGridGeometry();
    // Left of the grid a point belongs to a line's name; -1 stands for anywhere else, or for a
    // geometry that is not usable, and is turned away below.
    const int line = g.usable() && point.x() < g.gridLeft ? g.lineAt(point.y()) : -1;
    if (event->button() != Qt::LeftButton || line < 0 || clickModeArmed(ClickMode::ClearBeat) ||
        clickModeArmed(ClickMode::ClearLine) || clickModeArmed(ClickMode::AutoFill))
        return false;
    setCurrentPattern(d, patternIndex_);
    if (control)
        setLineSoloed(d, patternIndex_, line, !lineSoloed(d, patternIndex_, line));
    else
        setLineMuted(d, patternIndex_, line, !lineMuted(d, patternIndex_, line));
    return true;
}

bool PatternWindow::grooveWheel(QWheelEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    // Exactly one of Ctrl and Shift must be held: with both, it would be unclear which value to
    // change. Other modifiers were masked out above and make no difference.
    if (modifiers != Qt::ControlModifier && modifiers != Qt::ShiftModifier) return false;
    Document& d = context_.document;
    int line = 0, step = 0;
    if (!hitCell(event->position().toPoint(), line, step) || cellAt(d, patternIndex_, line, step) == 0) return false;
    // Some systems turn a wheel with Shift held into a sideways one.
    const QPoint angle = event->angleDelta();
    // Finer wheels send parts of a notch, so turns are summed across events: three turns of 40
    // make one step.
    grooveWheelTurn_ += angle.y() != 0 ? angle.y() : angle.x();
    setCurrentPattern(d, patternIndex_);
    // Takes whole notches off in the direction of the turn and keeps the rest for the next event:
    // 250 gives two steps up and leaves 10, -130 gives one step down and leaves -10.
    for (; std::abs(grooveWheelTurn_) >= WheelNotch;
         grooveWheelTurn_ -= grooveWheelTurn_ > 0 ? WheelNotch : -WheelNotch) {
        const bool up = grooveWheelTurn_ > 0;
        if (modifiers == Qt::ControlModifier)
            setCellProbability(d, patternIndex_, line, step,
                               steppedProbability(cellProbability(d, patternIndex_, line, step), up));
        else
            setCellRatchet(d, patternIndex_, line, step, cellRatchet(d, patternIndex_, line, step) + (up ? 1 : -1));
    }
    event->accept();
    return true;
}

bool PatternWindow::grooveToolTip(QHelpEvent* event)
{
    // A line's name, or a filled cell with groove; the grid's own tip tells the rest.
    const Document& d = document();
    const GridGeometry g = ComputeGridGeometry();
    const QPoint point = event->pos();
    // Over a name, step stays -1, which makes grooveTipText describe the line; otherwise hitCell
    // fills in both line and step.
    int line = g.usable() && point.x() < g.gridLeft ? g.lineAt(point.y()) : -1, step = -1;
    // A cell at 100 %, with one hit and a cycle of 1, plays plainly and gets no groove tip, just
    // like an empty one.
    if (line < 0 &&
        (!hitCell(point, line, step) || cellAt(d, patternIndex_, line, step) == 0 ||
         (cellProbability(d, patternIndex_, line, step) == 100 && cellRatchet(d, patternIndex_, line, step) == 1 &&
          cellCondition(d, patternIndex_, line, step).everyLoops == 1)))
        return false;
    QToolTip::showText(event->globalPos(), grooveTipText(d, patternIndex_, line, step), this);
    return true;
}
