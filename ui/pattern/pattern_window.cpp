#include "ui/pattern/pattern_window.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>

#include "document/document.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_window_state.h"
#include "ui/widgets/glimbutton.h"
#include "ui/widgets/window_layout.h"

using pattern_window_state::clickActivated;
using pattern_window_state::cursorPattern;
using pattern_window_state::patternLength;

namespace {

constexpr int GridTopBorders = 30;  // x the border height
constexpr int GridLeftChars = 18;   // x the grid font's average character width
constexpr int BorderHeight = 1;
// Cells never get narrower than this (at 96 dots per inch): the grid scrolls instead.
constexpr int MinCellWidth96 = 10;
// The line names follow the line height, but stay readable and never grow past the control
// bar's text by more than a third.
constexpr int SmallestNameHeight = 8;
constexpr qreal LargestNameToBarText = 4.0 / 3.0;

using platform::ControlSpec;
constexpr uint32_t ButtonStyle = platform::WS_CHILD | platform::WS_VISIBLE;
constexpr ControlSpec PatternButtons[] = {
    {"", CMD_RENAME, "Glimbutton", ButtonStyle, 3, 1, 32, 16},
    {"", CMD_PLAY, "Glimbutton", ButtonStyle, 20, 1, 16, 16},
    {"", CMD_RECORD, "Glimbutton", ButtonStyle, 29, 1, 16, 16},
    {"", CMD_STOP, "Glimbutton", ButtonStyle, 38, 1, 16, 16},
};
constexpr ButtonHint PatternButtonHints[] = {
    {CMD_PLAY, "Play the pattern"},
    {CMD_RECORD, "Record into the pattern"},
    {CMD_STOP, "Stop"},
    {CMD_RENAME, "Rename the pattern"},
};

}  // namespace

namespace pattern_window_state {

PatternWindow* clickActivated = nullptr;  // the window that last took a client-area mouse activation
int cursorPattern = -1;                   // the pattern whose window shows the play cursor

int patternLength(const Document& d) { return d.values.Division * d.values.BeatsPerMeasure; }

}  // namespace pattern_window_state

namespace {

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

// Lines are never lower than the line names need to keep the system's text size: past that
// the lines scroll.
int minLineHeight()
{
    static const int height = [] {
        const int wanted = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).pixelSize();
        int line = std::max(1, barTextHeight());
        while (line < 2 * barTextHeight() && QFontInfo(gridFont(line).font).pixelSize() < wanted) ++line;
        return line;
    }();
    return height;
}

}  // namespace

int GridGeometry::lineAt(int y) const
{
    if (cellHeight < 1 || y < gridTop) return -1;
    const int line = (y - gridTop + scrollY) / cellHeight;
    return line < LinesPerPattern ? line : -1;
}

int GridGeometry::stepAt(int x, int division) const
{
    if (cellWidth < 1 || division < 1) return 0;
    const int beat = x / (division * cellWidth + BeatGap);
    return (x - beat * BeatGap) / cellWidth;
}

QRect GridGeometry::cellRect(int line, int step, int division) const
{
    const int x = stepLeft(step, division);
    const int y = lineTop(line);
    return QRect(x + 1, y + 1, cellWidth - 1, cellHeight - 1);
}

// --- the window ---

PatternWindow::PatternWindow(WindowContext context, int patternIndex, QWidget* parent)
    : QWidget(parent),
      context_(context),
      patternIndex_(patternIndex),
      listening_(context.document.listeners, [this](const DocumentChange& change) { documentChanged(change); })
{
    // The button face, as the palette has it now and after any change of it.
    setBackgroundRole(QPalette::Button);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    platform::createControls(this, PatternButtons, {LayoutUnitX(), LayoutUnitY()});
    setButtonHints(this, PatternButtonHints);
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    lineScrollBar_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {scrollBar_, lineScrollBar_}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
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
    const Document& d = document();
    const int steps = patternLength(d);
    const int gaps = (d.values.BeatsPerMeasure - 1) * BeatGap;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    GridGeometry g;
    g.gridTop = GridTopBorders * BorderHeight;
    // Lines as high as the window allows but never below the names' readable height, cells as
    // wide as it allows but never below the narrowest readable width: past either the grid
    // scrolls, and a scroll bar takes its room right of the grid or below it.
    for (const int scrollBarHeight : {0, extent}) {
        g.scrollBarHeight = scrollBarHeight;
        const int lineRoom = height() - g.gridTop - scrollBarHeight;
        // The grid's closing line below the last row needs its pixel too.
        g.cellHeight = std::max((lineRoom - 1) / LinesPerPattern, minLineHeight());
        g.scrollRangeY = std::max(0, LinesPerPattern * g.cellHeight + 1 - lineRoom);
        g.scrollBarWidth = g.scrollRangeY > 0 ? extent : 0;
        const GridFont& font = gridFont(g.cellHeight);
        g.font = font.font;
        g.averageCharWidth = font.averageCharWidth;
        g.gridLeft = GridLeftChars * g.averageCharWidth;
        g.cellWidth = steps > 0 ? (width() - g.gridLeft - gaps - g.scrollBarWidth) / steps : 0;
        if (steps <= 0 || g.cellWidth >= minCellWidth(this)) break;
    }
    if (steps > 0 && g.cellWidth < minCellWidth(this)) {
        g.cellWidth = minCellWidth(this);
        g.scrollRange = std::max(0, g.gridLeft + steps * g.cellWidth + gaps + 1 - (width() - g.scrollBarWidth));
    }
    if (g.scrollRange == 0) g.scrollBarHeight = 0;
    g.scrollX = std::clamp(scrollBar_ ? scrollBar_->value() : 0, 0, g.scrollRange);
    g.scrollY = std::clamp(lineScrollBar_ ? lineScrollBar_->value() : 0, 0, g.scrollRangeY);
    return g;
}

void PatternWindow::fitToGeometry(const GridGeometry& g)
{
    if (g == fittedGeometry_ && size() == fittedSize_) return;
    fittedGeometry_ = g;
    fittedSize_ = size();
    // The scroll bar under the grid, while the grid is wider than the window.
    const QSignalBlocker quiet(scrollBar_);
    const int gridWidth = width() - g.gridLeft - g.scrollBarWidth;
    scrollBar_->setRange(0, g.scrollRange);
    scrollBar_->setPageStep(std::max(1, gridWidth));
    scrollBar_->setSingleStep(std::max(1, g.cellWidth));
    scrollBar_->setGeometry(g.gridLeft, height() - g.scrollBarHeight, gridWidth, g.scrollBarHeight);
    scrollBar_->setVisible(g.scrollRange > 0);
    // The upright one beside the lines, while they are higher than the window.
    const QSignalBlocker quietLines(lineScrollBar_);
    const int lineRoom = height() - g.gridTop - g.scrollBarHeight;
    lineScrollBar_->setRange(0, g.scrollRangeY);
    lineScrollBar_->setPageStep(std::max(1, lineRoom));
    lineScrollBar_->setSingleStep(std::max(1, g.cellHeight));
    lineScrollBar_->setGeometry(width() - g.scrollBarWidth, g.gridTop, g.scrollBarWidth, lineRoom);
    lineScrollBar_->setVisible(g.scrollRangeY > 0);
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
    const std::string_view title = patternTitle(document(), patternIndex_);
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
    if (g.usable()) update(g.cellRect(line, step, document().values.Division));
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
    if (change.grooveLines != 0 && change.touchesPattern(patternIndex_)) repaintLineNames();
    if (change.has(TitlesChanged) && change.touchesPattern(patternIndex_)) updateCaption();
    if (change.has(KitChanged)) repaintLineNames();
    // A cell's note or its groove: a change of swing or humanize alone names no line.
    if (!change.has(CellsChanged | GrooveChanged) || !change.touchesPattern(patternIndex_) || change.lines == 0) return;
    if (change.cellLine >= 0)
        repaintCell(change.cellLine, change.cellStep);
    else
        update();
}

QRect PatternWindow::playBandRect(int step) const
{
    const GridGeometry g = ComputeGridGeometry();
    if (!g.usable() || step < 0) return {};
    return QRect(g.stepLeft(step, document().values.Division) + 1, g.gridTop - RulerMarkHeight, g.cellWidth - 1,
                 LinesPerPattern * g.cellHeight + 1 + RulerMarkHeight);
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
    return playStep_ < 0 ? 0 : ComputeGridGeometry().stepLeft(playStep_, document().values.Division);
}

bool PatternWindow::hitCell(QPoint point, int& line, int& step) const
{
    const Document& d = document();
    const GridGeometry g = ComputeGridGeometry();
    if (!g.usable() || point.x() < g.gridLeft) return false;
    line = g.lineAt(point.y());
    if (line < 0) return false;
    step = g.stepAt(point.x() - g.gridLeft + g.scrollX, d.values.Division);
    return step <= patternLength(d) - 1;
}

// The window rectangle that covers a rectangle of cells with their surrounding grid lines.
QRect PatternWindow::cellsRect(const QRect& cells) const
{
    const GridGeometry g = ComputeGridGeometry();
    const int division = document().values.Division;
    const QRect first = g.cellRect(cells.top(), cells.left(), division);
    const QRect last = g.cellRect(cells.bottom(), cells.right(), division);
    return QRect(first.topLeft() - QPoint(1, 1), last.bottomRight() + QPoint(1, 1));
}

void PatternWindow::updateCells(const QRect& cells)
{
    if (!cells.isEmpty()) update(cellsRect(cells).adjusted(-1, -1, 1, 1));
}

void PatternWindow::resizeEvent(QResizeEvent*)
{
    fitToGeometry(ComputeGridGeometry());
    update();
}
