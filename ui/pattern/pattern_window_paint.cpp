/*
 * Paints the pattern window in layers over one shared QPainter. paintEvent computes a single
 * GridGeometry, gives picture_ the layout and a snapshot of the cells, and has it paint the
 * damaged parts pane by pane. Groove marks, line names, ruler and keyboard marks then go on top,
 * in that order, all measured from the same geometry. The ruler and name painters save and restore
 * the painter, while paintKeyboardMarks only switches its clip off, so it belongs last.
 */
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>

#include "document/document.h"
#include "ui/pattern/groove_painting.h"
#include "ui/pattern/pattern_window.h"
#include "ui/pattern/pattern_window_state.h"

using pattern_window_state::patternLength;

namespace {

// Counted in average character widths, not pixels: with an average of 6 the keys start at x 90.
constexpr int NameTabStopChars = 15;

// The line names' font, smaller where the room above the grid is short of it.
QFont rulerFont(const GridGeometry& g)
{
    QFont font = g.font;
    // At least 1, so that a grid close to the window's top still gives a font size above zero.
    const int room = std::max(1, g.gridTop - RulerMarkHeight - 1);
    // A font sized in points reports a pixel size of -1 and is left as it is. Otherwise the size
    // shrinks in proportion: 12 pixels with a height of 16 in a room of 12 become 12 * 12 / 16 =
    // 9.
    if (const int height = QFontMetrics(font).height(); height > room && font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() * room / height));
    return font;
}

}  // namespace

// Gathers what the picture depends on apart from cells, scroll and play step, which paintEvent
// passes to paint() itself. For an unusable geometry just the ratio, the flag and the background
// are set, and the other fields keep their initial values.
PatternLayout PatternWindow::pictureLayout(const GridGeometry& g) const
{
    const Document& d = document();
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
    const Document& d = document();
    const GridGeometry g = ComputeGridGeometry();
    fitToGeometry(g);
    PatternCells cells;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step)
            cells[size_t(line * StepsPerLine + step)] = cellAt(d, patternIndex_, line, step);
    picture_.setLayout(pictureLayout(g));
    QPainter painter(this);
    // The name column moves only up and down with the lines, the strip above the grid only
    // sideways with the steps; the grid right of the names and below the strip moves both ways.
    struct Pane {
        QRect rect;
        QPoint scroll;
        int playStep;
    };
    const int right = width() - g.gridLeft, below = height() - g.gridTop;
    // Corner, strip, names and grid, in that order; paintGrooveMarks below relies on the grid
    // being panes[3]. A play step of -1 means that the pane shows no cursor.
    const Pane panes[] = {
        {QRect(0, 0, g.gridLeft, g.gridTop), {}, -1},
        {QRect(g.gridLeft, 0, right, g.gridTop), {g.scrollX, 0}, playStep_},
        {QRect(0, g.gridTop, g.gridLeft, below), {0, g.scrollY}, -1},
        {QRect(g.gridLeft, g.gridTop, right, below), {g.scrollX, g.scrollY}, playStep_},
    };
    // The region's rectangles are used rather than their bounding box, so two small distant
    // updates do not repaint all that lies between them.
    for (const QRect& part : event->region())
        for (const Pane& pane : panes)
            if (const QRect area = part & pane.rect; !area.isEmpty())
                picture_.paint(painter, area, pane.scroll, cells, pane.playStep);
    paintGrooveMarks(painter, d, patternIndex_, g, panes[3].rect, event->region(),
                     palette().color(QPalette::Button).rgb(), playStep_);
    if (g.usable() && event->rect().left() < g.gridLeft) paintLineNames(painter, g, event->rect());
    if (g.usable() && event->rect().intersects(rulerRect(g))) paintRuler(painter, g, event->rect());
    if (g.usable()) paintKeyboardMarks(painter, g);
}

// The strip directly above the grid: the text height on top, the step marks below it. With gridTop
// 40, marks 6 high and text 16 high it covers y 18 to 39. It never starts above the window, even
// when the text does not fit.
QRect PatternWindow::rulerRect(const GridGeometry& g) const
{
    const int top = std::max(0, g.gridTop - RulerMarkHeight - QFontMetrics(rulerFont(g)).height());
    return QRect(g.gridLeft, top, width() - g.gridLeft, g.gridTop - top);
}

void PatternWindow::paintRuler(QPainter& painter, const GridGeometry& g, const QRect& area)
{
    // Each step's grid line reaches up into the ruler, a beat's higher, with the beat's number
    // beside it; the sounding step has a mark in the highlight colour just above its column.
    const Document& d = document();
    const int division = d.values.Division;
    const QRect ruler = rulerRect(g);
    const int markTop = g.gridTop - RulerMarkHeight;
    painter.save();
    // The ruler rectangle starts at gridLeft, so nothing drawn here can spill into the name
    // column.
    painter.setClipRect(ruler & area);
    const QColor ink = palette().color(QPalette::ButtonText);
    for (int step = 0; step < patternLength(d); ++step) {
        const int x = g.stepLeft(step, division);
        // A division of zero would make the modulo fail, so it is tested first; all steps then get
        // the short line.
        const bool beat = division > 0 && step % division == 0;
        const int top = beat ? ruler.top() : markTop + RulerMarkHeight / 2;
        painter.fillRect(QRect(x, top, 1, g.gridTop - top), ink);
    }
    // One pixel in from the left and one narrower than the cell, which leaves the step's own grid
    // line visible.
    if (playStep_ >= 0)
        painter.fillRect(QRect(g.stepLeft(playStep_, division) + 1, markTop, g.cellWidth - 1, RulerMarkHeight),
                         palette().color(QPalette::Highlight));
    painter.setFont(rulerFont(g));
    painter.setPen(ink);
    // Without a division there are no beats to number and the loop does not start. With division
    // 4, the third beat (index 2) is labelled "3" and starts at step 8.
    for (int beat = 0; division > 0 && beat < d.values.BeatsPerMeasure; ++beat) {
        const QRect label(g.stepLeft(beat * division, division) + 3, ruler.top(), division * g.cellWidth - 3,
                          markTop - ruler.top());
        if (label.intersects(area))
            painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, QString::number(beat + 1));
    }
    painter.restore();
}

// Draws the selection first and the focus ring over it. The ring needs both keyboard use and
// focus, whereas the selection stays visible without either.
void PatternWindow::paintKeyboardMarks(QPainter& painter, const GridGeometry& g)
{
    const bool ringShown = keyboardInUse_ && hasFocus();
    if (selection_.isEmpty() && !ringShown) return;
    painter.setClipRect(QRect(g.gridLeft, g.gridTop, width() - g.gridLeft, height() - g.gridTop));
    const QColor highlight = palette().color(QPalette::Highlight);
    if (!selection_.isEmpty()) paintSelection(painter);
    if (ringShown) {
        // A ring on the cell's grid lines, dark and light, that shows on every cell colour.
        const QRect ring = cellsRect(QRect(focusCell_, QSize(1, 1)));
        painter.setPen(QPen(highlight, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(ring).adjusted(0, 0, -1, -1));
        painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1));
        // A one-pixel pen paints one pixel beyond the rectangle's width, hence 3 on the right
        // against 2 on the left. In a ring 20 wide the inner line runs from pixel 2 to pixel 17,
        // two in from both sides.
        painter.drawRect(ring.adjusted(2, 2, -3, -3));
    }
    // Pen and brush stay changed, so anything painted after this has to set its own.
    painter.setClipping(false);
}

void PatternWindow::paintLineNames(QPainter& painter, const GridGeometry& g, const QRect& area)
{
    // "name \tkey" with one tab stop: the name at x 0, the key (at least two wide) at the stop,
    // or after the name and its blank when the name reaches past it. Laid out once per text.
    const Document& d = document();
    painter.setFont(g.font);
    const int tabStop = NameTabStopChars * g.averageCharWidth;
    const QFontMetrics metrics(g.font);
    // Lines scrolled up pass under the strip above the grid.
    painter.save();
    painter.setClipRect(QRect(0, g.gridTop, g.gridLeft, height() - g.gridTop));
    for (int line = 0; line < LinesPerPattern; ++line) {
        const QRect row(0, g.lineTop(line), g.gridLeft, g.cellHeight);
        if (!row.intersects(area)) continue;
        const std::string_view name = instrumentName(d, line);
        const QString nameText = QString::fromLatin1(name.data(), qsizetype(name.size())) + QLatin1Char(' ');
        // The field width of 2 pads with a blank: key 5 becomes " 5" and lines up with 42.
        const QString keyText = QStringLiteral("%1").arg(kitKey(d, line), 2);
        LineNameText& cached = lineNames_[size_t(line)];
        // Name, key and font all decide the layout, so a change in any of them has to prepare both
        // texts again and measure the name anew.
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
        // Intersecting keeps the column's clip in force; replacing it would let a half-scrolled
        // row paint over the strip above the grid.
        painter.setClipRect(row, Qt::IntersectClip);
        const LineNameLook look = lineNameLook(d, patternIndex_, line, palette());
        if (look.fill.isValid()) painter.fillRect(row, look.fill);
        painter.setPen(look.text);
        painter.drawStaticText(0, row.top(), cached.name);
        // With the stop at 90, a name 72 wide puts the key at 90 and a name 110 wide puts it at
        // 110. The width already includes the trailing blank.
        painter.drawStaticText(std::max(tabStop, cached.nameWidth), row.top(), cached.key);
        if (look.struck) painter.fillRect(QRect(0, row.center().y(), cached.nameWidth, 1), look.text);
        painter.restore();
    }
    painter.restore();
}
