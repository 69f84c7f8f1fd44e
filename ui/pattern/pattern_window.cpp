#include "ui/pattern/pattern_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStaticText>
#include <QStyle>
#include <QWheelEvent>

#include <array>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/pattern_operations.h"
#include "document/playback.h"
#include "document/session.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_dialogs.h"
#include "ui/widgets/glimbutton.h"
#include "ui/widgets/resource_icons.h"

namespace {

constexpr int GridTopBorders = 30;  // x the border height
constexpr int GridLeftChars = 18;   // x the grid font's average character width
constexpr int NameTabStopChars = 15;
constexpr int BorderHeight = 1;
// Cells never get narrower than this (at 96 dots per inch): the grid scrolls instead.
constexpr int MinCellWidth96 = 10;
// The line names follow the line height, but stay readable and never grow past the control
// bar's text by more than a third.
constexpr int SmallestNameHeight = 8;
constexpr qreal LargestNameToBarText = 4.0 / 3.0;
constexpr int WheelStep = 120;  // one notch of a wheel, in eighths of a degree

using platform::ControlSpec;
constexpr uint32_t ButtonStyle = platform::WS_CHILD | platform::WS_VISIBLE;
constexpr ControlSpec PatternButtons[] = {
    {"", CMD_RENAME, "Glimbutton", ButtonStyle, 3, 1, 32, 16},
    {"", CMD_PLAY, "Glimbutton", ButtonStyle, 20, 1, 16, 16},
    {"", CMD_RECORD, "Glimbutton", ButtonStyle, 29, 1, 16, 16},
    {"", CMD_STOP, "Glimbutton", ButtonStyle, 38, 1, 16, 16},
};

// PatternWindows: the open window of each pattern number 1..100.
std::array<PatternSubWindow*, MaxPatterns + 1> openWindows{};
PatternWindow* clickActivated = nullptr;  // the window that last took a client-area mouse activation
int cursorPattern = -1;                   // the pattern whose window shows the play cursor

struct ArmedMode {
    bool armed = false;
    QPointer<QDialog> prompt;
};
std::array<ArmedMode, 3> armedModes;

ArmedMode& modeOf(ClickMode mode) { return armedModes[size_t(mode)]; }

void closePrompt(QDialog* prompt)
{
    if (prompt) {
        prompt->hide();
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

int patternLength(const Document& d) { return d.values.Division * d.values.BeatsPerMeasure; }

// The grid font: "Arial" whose whole character cell (ascent and descent) is one line high,
// with its average character width. Kept for the last height, as every window shares it.
struct GridFont {
    int cellHeight = -1;
    QFont font;
    int averageCharWidth = 0;
};

// The height of the control bar's text, by which the line names and buttons are bounded.
int barTextHeight()
{
    static const int height = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).height();
    return height;
}

int nameHeight(int cellHeight)
{
    const int largest = int(barTextHeight() * LargestNameToBarText);
    return std::clamp(cellHeight, std::min(SmallestNameHeight, largest), largest);
}

const GridFont& gridFont(int cellHeight)
{
    static GridFont cached;
    cellHeight = nameHeight(cellHeight);
    if (cellHeight == cached.cellHeight) return cached;
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    font.setFixedPitch(true);
    const int height = std::max(1, cellHeight);
    font.setPixelSize(height);
    if (const int cell = QFontMetrics(font).height(); cell > height)
        font.setPixelSize(std::max(1, height * height / cell));
    cached = {cellHeight, font, QFontMetrics(font).averageCharWidth()};
    return cached;
}

int minCellWidth(const QWidget* window) { return std::max(1, MinCellWidth96 * window->logicalDpiX() / 96); }

// The next Loudness step above (up) or below a velocity, or the velocity itself at either end.
uint8_t steppedLoudness(uint8_t velocity, bool up)
{
    if (up) {
        for (int32_t value : LoudnessValues)
            if (value > velocity) return uint8_t(value);
    } else {
        for (auto value = std::rbegin(LoudnessValues); value != std::rend(LoudnessValues); ++value)
            if (*value < velocity) return uint8_t(*value);
    }
    return velocity;
}

// A cell's sound, as an audition plays it (nothing while the engine plays).
void playCell(int line, uint8_t velocity) { auditionLine(theDocument(), line, velocity); }

}  // namespace

QRect GridGeometry::cellRect(int line, int step, int division) const
{
    const int x = stepLeft(step, division);
    const int y = lineTop(line);
    return QRect(x + 1, y + 1, cellWidth - 1, cellHeight - 1);
}

// --- the window ---

PatternWindow::PatternWindow(int patternIndex, QWidget* parent)
    : QWidget(parent),
      patternIndex_(patternIndex),
      listening_(theDocument().listeners, [this](const DocumentChange& change) { documentChanged(change); })
{
    // The button face, as the palette has it now and after any change of it.
    setBackgroundRole(QPalette::Button);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    platform::createControls(this, PatternButtons, {LayoutUnitX(), LayoutUnitY()});
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->hide();
    connect(scrollBar_, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

PatternWindow::~PatternWindow()
{
    if (clickActivated == this) clickActivated = nullptr;
    if (cursorPattern == patternIndex_) cursorPattern = -1;
}

void PatternWindow::setPatternIndex(int patternIndex)
{
    if (cursorPattern == patternIndex_) {
        cursorPattern = -1;
        playStep_ = -1;
    }
    patternIndex_ = patternIndex;
    updateCaption();
    update();
}

QMdiSubWindow* PatternWindow::subWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

GridGeometry PatternWindow::ComputeGridGeometry() const
{
    const Document& d = theDocument();
    const int steps = patternLength(d);
    const int gaps = (d.values.BeatsPerMeasure - 1) * BeatGap;
    GridGeometry g;
    g.gridTop = GridTopBorders * BorderHeight;
    // Cells as wide as the window allows, but never below the narrowest readable width: then
    // the grid scrolls, and the scroll bar takes its room below the lines.
    for (const int scrollBarHeight : {0, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)}) {
        g.scrollBarHeight = scrollBarHeight;
        g.cellHeight = (height() - g.gridTop - scrollBarHeight) / LinesPerPattern;
        const GridFont& font = gridFont(g.cellHeight);
        g.font = font.font;
        g.averageCharWidth = font.averageCharWidth;
        g.gridLeft = GridLeftChars * g.averageCharWidth;
        g.cellWidth = steps > 0 ? (width() - g.gridLeft - gaps) / steps : 0;
        if (steps <= 0 || g.cellWidth >= minCellWidth(this)) break;
    }
    if (steps > 0 && g.cellWidth < minCellWidth(this)) {
        g.cellWidth = minCellWidth(this);
        g.scrollRange = std::max(0, g.gridLeft + steps * g.cellWidth + gaps + 1 - width());
    }
    if (g.scrollRange == 0) g.scrollBarHeight = 0;
    g.scrollX = std::clamp(scrollBar_ ? scrollBar_->value() : 0, 0, g.scrollRange);
    return g;
}

void PatternWindow::fitToGeometry(const GridGeometry& g)
{
    if (g == fittedGeometry_ && size() == fittedSize_) return;
    fittedGeometry_ = g;
    fittedSize_ = size();
    // The scroll bar under the grid, while the grid is wider than the window.
    const QSignalBlocker quiet(scrollBar_);
    scrollBar_->setRange(0, g.scrollRange);
    scrollBar_->setPageStep(std::max(1, width() - g.gridLeft));
    scrollBar_->setSingleStep(std::max(1, g.cellWidth));
    scrollBar_->setGeometry(g.gridLeft, height() - g.scrollBarHeight, width() - g.gridLeft, g.scrollBarHeight);
    scrollBar_->setVisible(g.scrollRange > 0);
    // The buttons grow with the line names (never below their own size), places and all.
    const qreal scale = std::clamp(qreal(QFontMetrics(g.font).height()) / barTextHeight(), 1.0, LargestNameToBarText);
    if (scale == buttonScale_) return;
    buttonScale_ = scale;
    for (const platform::ControlSpec& control : PatternButtons)
        if (auto* button = platform::controlById<Glimbutton>(this, control.id)) {
            button->setPictureScale(scale);
            button->move(qRound(control.x * LayoutUnitX() * scale), control.y * LayoutUnitY());
        }
}

QString PatternWindow::caption() const
{
    const std::string_view title = patternTitle(theDocument(), patternIndex_);
    return QStringLiteral("%1%2  - %3")
        .arg(QString::fromLatin1(PatternCaption))
        .arg(patternNumber())
        .arg(QString::fromLatin1(title.data(), qsizetype(title.size())));
}

void PatternWindow::updateCaption()
{
    QMdiSubWindow* frame = subWindow();
    const QString text = caption();
    if (frame && frame->windowTitle() != text) frame->setWindowTitle(text);
}

void PatternWindow::repaintCell(int line, int step)
{
    const GridGeometry g = ComputeGridGeometry();
    if (g.usable()) update(g.cellRect(line, step, theDocument().values.Division));
}

void PatternWindow::repaintLineNames()
{
    const GridGeometry g = ComputeGridGeometry();
    update(QRect(0, g.gridTop, g.gridLeft, LinesPerPattern * g.cellHeight));
}

void PatternWindow::documentChanged(const DocumentChange& change)
{
    if (change.has(DocumentReplaced | MeterChanged)) {
        updateCaption();
        update();
        return;
    }
    if (change.has(TitlesChanged) && change.touchesPattern(patternIndex_)) updateCaption();
    if (change.has(KitChanged)) repaintLineNames();
    if (!change.has(CellsChanged) || !change.touchesPattern(patternIndex_)) return;
    if (change.cellLine >= 0)
        repaintCell(change.cellLine, change.cellStep);
    else
        update();
}

QRect PatternWindow::playBandRect(int step) const
{
    const GridGeometry g = ComputeGridGeometry();
    if (!g.usable() || step < 0) return {};
    return QRect(g.stepLeft(step, theDocument().values.Division) + 1, g.gridTop, g.cellWidth - 1,
                 LinesPerPattern * g.cellHeight + 1);
}

void PatternWindow::showPlayStep(int step)
{
    if (step == playStep_) return;
    // Only the two strips, the band's old column and its new one, painted and put on the
    // screen at once: one paint and one flush a step, without a trip through the event loop.
    QRegion strips(playBandRect(playStep_));
    playStep_ = step;
    strips += playBandRect(playStep_);
    repaint(strips);
}

int PatternWindow::cursorX() const
{
    return playStep_ < 0 ? 0 : ComputeGridGeometry().stepLeft(playStep_, theDocument().values.Division);
}

bool PatternWindow::hitCell(QPoint point, int& line, int& step) const
{
    const Document& d = theDocument();
    const GridGeometry g = ComputeGridGeometry();
    if (!g.usable() || point.x() < g.gridLeft || point.y() < g.gridTop) return false;
    line = (point.y() - g.gridTop) / g.cellHeight;
    if (line > LinesPerPattern - 1) return false;
    const int division = d.values.Division;
    const int x = point.x() - g.gridLeft + g.scrollX;
    const int beat = x / (division * g.cellWidth + BeatGap);
    step = (x - beat * BeatGap) / g.cellWidth;
    return step <= patternLength(d) - 1;
}

PatternLayout PatternWindow::pictureLayout(const GridGeometry& g) const
{
    const Document& d = theDocument();
    const qreal ratio = devicePixelRatioF();
    const QPalette& colours = palette();
    PatternLayout layout;
    layout.ratio = ratio;
    layout.usable = g.usable();
    layout.background = colours.color(QPalette::Button).rgb();
    if (layout.usable) {
        layout.gridLine = colours.color(QPalette::WindowText).rgb();
        layout.highlight = colours.color(QPalette::Highlight).rgb();
        layout.gridTop = g.gridTop;
        layout.cellHeight = g.cellHeight;
        layout.gridLeft = g.gridLeft;
        layout.cellWidth = g.cellWidth;
        layout.division = d.values.Division;
        layout.beats = d.values.BeatsPerMeasure;
        layout.light = colours.color(QPalette::Light).rgb();
        layout.shadow = colours.color(QPalette::Mid).rgb();
        layout.darkShadow = colours.color(QPalette::Shadow).rgb();
    }
    return layout;
}

void PatternWindow::paintEvent(QPaintEvent* event)
{
    const Document& d = theDocument();
    const GridGeometry g = ComputeGridGeometry();
    fitToGeometry(g);
    PatternCells cells;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step)
            cells[size_t(line * StepsPerLine + step)] = cellAt(d, patternIndex_, line, step);
    picture_.setLayout(pictureLayout(g));
    QPainter painter(this);
    // The name column is fixed; the grid right of it is shifted by the scroll.
    const QRect names(0, 0, g.gridLeft, height());
    const QRect grid(g.gridLeft, 0, width() - g.gridLeft, height());
    for (const QRect& part : event->region()) {
        if (const QRect area = part & names; !area.isEmpty()) picture_.paint(painter, area, 0, cells, -1);
        if (const QRect area = part & grid; !area.isEmpty()) picture_.paint(painter, area, g.scrollX, cells, playStep_);
    }
    if (g.usable() && event->rect().left() < g.gridLeft) paintLineNames(painter, g, event->rect());
    if (g.usable()) paintKeyboardMarks(painter, g);
}

void PatternWindow::paintKeyboardMarks(QPainter& painter, const GridGeometry& g)
{
    const bool ringShown = keyboardInUse_ && hasFocus();
    if (selection_.isEmpty() && !ringShown) return;
    painter.setClipRect(QRect(g.gridLeft, g.gridTop, width() - g.gridLeft, LinesPerPattern * g.cellHeight + 1));
    const QColor highlight = palette().color(QPalette::Highlight);
    if (!selection_.isEmpty()) {
        QColor wash = highlight;
        wash.setAlpha(110);
        painter.fillRect(cellsRect(selection_), wash);
    }
    if (ringShown) {
        // A ring on the cell's grid lines, dark and light, that shows on every cell colour.
        const QRect ring = cellsRect(QRect(focusCell_, QSize(1, 1)));
        painter.setPen(QPen(highlight, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(ring).adjusted(0, 0, -1, -1));
        painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1));
        painter.drawRect(ring.adjusted(2, 2, -3, -3));
    }
    painter.setClipping(false);
}

// The window rectangle that covers a rectangle of cells with their surrounding grid lines.
QRect PatternWindow::cellsRect(const QRect& cells) const
{
    const GridGeometry g = ComputeGridGeometry();
    const int division = theDocument().values.Division;
    const QRect first = g.cellRect(cells.top(), cells.left(), division);
    const QRect last = g.cellRect(cells.bottom(), cells.right(), division);
    return QRect(first.topLeft() - QPoint(1, 1), last.bottomRight() + QPoint(1, 1));
}

void PatternWindow::updateCells(const QRect& cells)
{
    if (!cells.isEmpty()) update(cellsRect(cells).adjusted(-1, -1, 1, 1));
}

void PatternWindow::paintLineNames(QPainter& painter, const GridGeometry& g, const QRect& area)
{
    // "name \tkey" with one tab stop: the name at x 0, the key (at least two wide) at the stop,
    // or after the name and its blank when the name reaches past it. Laid out once per text.
    const Document& d = theDocument();
    painter.setFont(g.font);
    painter.setPen(palette().color(QPalette::ButtonText));
    const int tabStop = NameTabStopChars * g.averageCharWidth;
    const QFontMetrics metrics(g.font);
    for (int line = 0; line < LinesPerPattern; ++line) {
        const QRect row(0, g.lineTop(line), g.gridLeft, g.cellHeight);
        if (!row.intersects(area)) continue;
        const std::string_view name = instrumentName(d, line);
        const QString nameText = QString::fromLatin1(name.data(), qsizetype(name.size())) + QLatin1Char(' ');
        const QString keyText = QStringLiteral("%1").arg(kitKey(d, line), 2);
        LineNameText& cached = lineNames_[size_t(line)];
        if (cached.name.text() != nameText || cached.key.text() != keyText || cached.font != g.font) {
            cached.name.setText(nameText);
            cached.key.setText(keyText);
            for (QStaticText* text : {&cached.name, &cached.key}) {
                text->setTextFormat(Qt::PlainText);
                text->prepare(QTransform(), g.font);
            }
            cached.font = g.font;
            cached.nameWidth = metrics.horizontalAdvance(nameText);
        }
        painter.save();
        painter.setClipRect(row, Qt::IntersectClip);
        painter.drawStaticText(0, row.top(), cached.name);
        painter.drawStaticText(std::max(tabStop, cached.nameWidth), row.top(), cached.key);
        painter.restore();
    }
}

void PatternWindow::resizeEvent(QResizeEvent*)
{
    fitToGeometry(ComputeGridGeometry());
    update();
}

void PatternWindow::mousePressEvent(QMouseEvent* event)
{
    // The first click into a window that did not take the last click only activates it.
    if (clickActivated != this) {
        clickActivated = this;
        if (QMdiSubWindow* frame = subWindow(); frame && frame->mdiArea()) frame->mdiArea()->setActiveSubWindow(frame);
        setFocus();
        return;
    }
    if (event->button() == Qt::LeftButton)
        leftClick(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        rightClick(event->position().toPoint());
}

void PatternWindow::leftClick(QPoint point)
{
    Document& d = documentForEdits();
    setCurrentPattern(d, patternIndex_);
    int line = 0, step = 0;
    if (!hitCell(point, line, step)) return;
    if (takeMode(ClickMode::ClearBeat)) {
        ClearBeat(d, patternIndex_, step);
    } else if (takeMode(ClickMode::ClearLine)) {
        ClearLine(d, patternIndex_, line);
    } else if (takeMode(ClickMode::AutoFill)) {
        runAutoFillDialog(this, line);
        markDocumentModified(d);  // whichever button ended the dialog
    } else {
        ToggleCell(line, step);
    }
}

void PatternWindow::rightClick(QPoint point)
{
    const GridGeometry g = ComputeGridGeometry();
    if (!g.usable() || point.y() < g.gridTop) return;
    const int line = (point.y() - g.gridTop) / g.cellHeight;
    if (line <= LinesPerPattern - 1) AuditionLine(line);
}

void PatternWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        handleCommand(theDocument().session.IsPlaying ? CMD_STOP : CMD_PLAY);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        const bool cancelled = cancelClickModes();
        if (!selection_.isEmpty()) {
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
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            setCells(selection_.isEmpty() ? QRect(focusCell_, QSize(1, 1)) : selection_, 0);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            setCells(QRect(focusCell_, QSize(1, 1)), uint8_t(theDocument().session.Loudness & 0xFF));
            return true;
        default:
            break;
    }
    // 1 (softest) to 6 (loudest): the steps of the Loudness control.
    const int digit = event->key() - Qt::Key_1;
    if (digit >= 0 && digit < int(std::size(LoudnessValues)) && !(event->modifiers() & Qt::ControlModifier)) {
        setCells(QRect(focusCell_, QSize(1, 1)), uint8_t(LoudnessValues[digit]));
        return true;
    }
    return false;
}

void PatternWindow::moveFocusCell(int dLine, int dStep, bool select)
{
    const int steps = patternLength(theDocument());
    const QRect before = selection_;
    const QPoint ringBefore = focusCell_;
    if (select && selection_.isEmpty()) selectionAnchor_ = focusCell_;
    focusCell_ = QPoint(std::clamp(focusCell_.x() + dStep, 0, std::max(0, steps - 1)),
                        std::clamp(focusCell_.y() + dLine, 0, LinesPerPattern - 1));
    selection_ = select ? QRect(selectionAnchor_, focusCell_).normalized() : QRect();
    keyboardInUse_ = true;
    revealFocusCell();
    updateCells(before);
    updateCells(selection_);
    updateCells(QRect(ringBefore, QSize(1, 1)));
    updateCells(QRect(focusCell_, QSize(1, 1)));
}

void PatternWindow::revealFocusCell()
{
    const GridGeometry g = ComputeGridGeometry();
    if (g.scrollRange == 0 || !g.usable()) return;
    const int left = g.stepLeft(focusCell_.x(), theDocument().values.Division);
    if (left < g.gridLeft)
        scrollBar_->setValue(g.scrollX - (g.gridLeft - left));
    else if (left + g.cellWidth + 1 > width())
        scrollBar_->setValue(g.scrollX + left + g.cellWidth + 1 - width());
}

void PatternWindow::setCells(const QRect& cells, uint8_t velocity)
{
    Document& d = documentForEdits();
    setCurrentPattern(d, patternIndex_);
    const int steps = patternLength(d);
    {
        // The whole rectangle is one step of the history.
        DocumentEdit edit(d, CellScope::pattern(patternIndex_));
        for (int line = cells.top(); line <= cells.bottom(); ++line)
            for (int step = cells.left(); step <= cells.right() && step < steps; ++step)
                editCell(d, patternIndex_, line, step, velocity);
    }
    // The document's listeners repaint the cells; the focus ring shows from now on.
    keyboardInUse_ = true;
    updateCells(QRect(focusCell_, QSize(1, 1)));
    if (velocity != 0 && cells.width() == 1 && cells.height() == 1 && !d.session.IsPlaying)
        playCell(cells.top(), velocity);
}

void PatternWindow::wheelEvent(QWheelEvent* event)
{
    int line = 0, step = 0;
    const Document& d = theDocument();
    const int turn = event->angleDelta().y();
    if (turn == 0 || !hitCell(event->position().toPoint(), line, step) || cellAt(d, patternIndex_, line, step) == 0) {
        // Anywhere else the wheel scrolls the grid, when it can.
        wheelTurn_ = 0;
        if (scrollBar_->isVisible())
            QCoreApplication::sendEvent(scrollBar_, event);
        else
            event->ignore();
        return;
    }
    // One Loudness step a notch, however finely the wheel reports its turn.
    wheelTurn_ += turn;
    for (; std::abs(wheelTurn_) >= WheelStep; wheelTurn_ -= wheelTurn_ > 0 ? WheelStep : -WheelStep) {
        const uint8_t now = cellAt(d, patternIndex_, line, step);
        const uint8_t next = steppedLoudness(now, wheelTurn_ > 0);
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
    Document& d = documentForEdits();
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
            runRenameDialog(this);
            break;
        default:
            break;
    }
    setFocus();
}

// --- the MDI frame of a pattern window ---

PatternSubWindow::PatternSubWindow(PatternWindow* content) : content_(content)
{
    setWidget(content);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(resourceIcon("PATTERN"));
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if ((before & Qt::WindowActive) != (now & Qt::WindowActive)) activationChanged(now & Qt::WindowActive);
    });
}

PatternSubWindow::~PatternSubWindow()
{
    // Destroyed with the frame at the end of the run: the slot must not outlive the window.
    const int number = content_->patternNumber();
    if (openWindows[size_t(number)] == this) openWindows[size_t(number)] = nullptr;
}

void PatternSubWindow::activationChanged(bool active)
{
    // Only a switch to another MDI window forgets the last click activation. The whole frame
    // losing activation to a dialog or prompt (the MDI area keeps this window current) does not,
    // or the next click after the dialog would only activate again.
    if (active) {
        if (clickActivated && clickActivated != content_) clickActivated = nullptr;
    } else if (clickActivated == content_ && !(mdiArea() && mdiArea()->currentSubWindow() == this)) {
        clickActivated = nullptr;
    }
}

void PatternSubWindow::closeEvent(QCloseEvent* event)
{
    const int number = content_->patternNumber();
    if (openWindows[size_t(number)] == this) {
        openWindows[size_t(number)] = nullptr;
        Document& d = documentForEdits();
        setOpenPatternWindows(d, d.session.OpenPatternWindows - 1);
    }
    QMdiSubWindow::closeEvent(event);
}

// --- the window set ---

QMdiSubWindow* patternWindowOf(int patternNumber)
{
    if (patternNumber < 1 || patternNumber > MaxPatterns) return nullptr;
    return openWindows[size_t(patternNumber)];
}

PatternWindow* patternContentOf(int patternNumber)
{
    auto* window = static_cast<PatternSubWindow*>(patternWindowOf(patternNumber));
    return window ? window->content() : nullptr;
}

QMdiSubWindow* CreatePatternWindow(int patternNumber)
{
    QMdiArea* client = theMdiClient();
    if (!client || patternNumber < 1 || patternNumber > MaxPatterns) return nullptr;
    if (PatternSubWindow* open = openWindows[size_t(patternNumber)]) {
        client->setActiveSubWindow(open);
        return open;
    }
    auto* content = new PatternWindow(patternNumber - 1);
    auto* window = new PatternSubWindow(content);
    window->setWindowTitle(content->caption());
    client->addSubWindow(window);
    const int width = std::max(320, std::min(client->width() * 3 / 4, 720));
    window->resize(width, PatternWindowHeight);
    if (patternNumber == 1) {
        window->move(0, 0);
    } else {
        // The default place of a new MDI window: cascaded by a title bar, always inside the client.
        const int step = std::max(1, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
        const int room = std::max(
            1, std::min((client->width() - width) / step, (client->height() - PatternWindowHeight) / step) + 1);
        const int place = (patternNumber - 1) % room;
        window->move(place * step, place * step);
    }
    openWindows[size_t(patternNumber)] = window;
    Document& d = documentForEdits();
    setOpenPatternWindows(d, d.session.OpenPatternWindows + 1);
    clickActivated = content;
    window->show();
    client->setActiveSubWindow(window);
    content->setFocus();
    return window;
}

void CloseAllPatternWindows()
{
    for (int number = 1; number <= MaxPatterns; ++number)
        if (PatternSubWindow* window = std::exchange(openWindows[size_t(number)], nullptr)) delete window;
    setOpenPatternWindows(documentForEdits(), 0);
}

void movePatternWindowSlot(int fromNumber, int toNumber)
{
    PatternSubWindow* window = std::exchange(openWindows[size_t(fromNumber)], nullptr);
    openWindows[size_t(toNumber)] = window;
    // The window shows the pattern of its slot, so it follows its pattern's new number.
    if (window) window->content()->setPatternIndex(toNumber - 1);
}

// --- cells, audition, recording and the play cursor ---

void ToggleCell(int line, int step)
{
    Document& d = documentForEdits();
    toggleCell(d, currentPattern(d), line, step);
}

void AuditionLine(int line)
{
    const Document& d = theDocument();
    auditionLine(d, line, uint8_t(d.session.Loudness & 0xFF));
}

void RecordNote(int line, int step, int velocity)
{
    Document& d = documentForEdits();
    if (line == NoLine) {
        setUnknownKeyFlag(d, true);
        return;
    }
    if (velocity == 0 || line < 0 || line >= LinesPerPattern || step < 0 || step >= StepsPerLine) return;
    editCell(d, currentPattern(d), line, step, uint8_t(velocity));
}

void MovePlayCursor(int step, int patternIndex)
{
    PatternWindow* window = patternContentOf(patternIndex + 1);
    if (!window || step < 0 || step >= StepsPerLine) return;
    if (cursorPattern >= 0 && cursorPattern != patternIndex)
        if (PatternWindow* other = patternContentOf(cursorPattern + 1)) other->showPlayStep(-1);
    window->showPlayStep(step);
    cursorPattern = patternIndex;
}

void ErasePlayCursor()
{
    if (cursorPattern >= 0)
        if (PatternWindow* window = patternContentOf(cursorPattern + 1)) window->showPlayStep(-1);
    cursorPattern = -1;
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
            if (modeOf(mode).prompt == prompt) takeMode(mode);
        });
}

bool cancelClickModes()
{
    bool cancelled = false;
    for (ClickMode mode : {ClickMode::ClearBeat, ClickMode::ClearLine, ClickMode::AutoFill})
        cancelled |= takeMode(mode);
    return cancelled;
}

bool clickModeArmed(ClickMode mode) { return modeOf(mode).armed; }
