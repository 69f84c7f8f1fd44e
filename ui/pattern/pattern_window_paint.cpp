#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>

#include "document/document.h"
#include "ui/pattern/pattern_window.h"

namespace {

constexpr int NameTabStopChars = 15;

}  // namespace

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

void PatternWindow::paintLineNames(QPainter& painter, const GridGeometry& g, const QRect& area)
{
    // "name \tkey" with one tab stop: the name at x 0, the key (at least two wide) at the stop,
    // or after the name and its blank when the name reaches past it. Laid out once per text.
    const Document& d = document();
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
