#include "ui/pattern/groove_painting.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <vector>

#include "ui/pattern/pattern_painter.h"
#include "ui/pattern/pattern_window.h"
#include "ui/pattern/rect_filler.h"

namespace {

// How far the part above a probability's height moves from the cell's colour to an empty cell's.
constexpr int WashAlpha = 150;

// Ink that shows on a fill colour: black on the light ones, white on the dark blues.
QColor inkOn(const QColor& fill) { return qGray(fill.rgb()) < 128 ? QColor(Qt::white) : QColor(Qt::black); }

}  // namespace

CellGrooveMarks cellGrooveMarks(const QRect& cell, uint8_t velocity, int probability, int ratchet,
                                CellCondition condition, QRgb windowFace, bool underBand)
{
    CellGrooveMarks marks;
    // Inside the raised edge, which stays as it is.
    const bool bevelled = cell.width() >= SmallestBevelledCell && cell.height() >= SmallestBevelledCell;
    const QRect inner = bevelled ? cell.adjusted(CellEdgeWidth, CellEdgeWidth, -CellEdgeWidth, -CellEdgeWidth) : cell;
    if (inner.isEmpty()) return marks;
    const QColor fill = velocityColor(velocity, isDarkColour(windowFace));
    marks.ink = inkOn(fill);
    if (probability < 100) {
        // Filled from the bottom to the probability's height; at least a pixel shows either part.
        const int empty =
            std::clamp((inner.height() * (100 - probability) + 50) / 100, 1, std::max(1, inner.height() - 1));
        marks.wash = QRect(inner.left(), inner.top(), inner.width(), empty);
        // Mixed here, so that it fills without blending; under the playing band, whose cells are
        // lit, it is laid over them instead.
        const QColor face(cellFace(windowFace));
        if (underBand) {
            marks.washColour = face;
            marks.washColour.setAlpha(WashAlpha);
        } else {
            const auto channel = [](int from, int to) {
                return (from * (255 - WashAlpha) + to * WashAlpha + 127) / 255;
            };
            marks.washColour = QColor(channel(fill.red(), face.red()), channel(fill.green(), face.green()),
                                      channel(fill.blue(), face.blue()));
        }
    }
    if (ratchet > 1) {
        // One upright tick per hit, spread as the hits are spread in the step, on the cell's floor.
        const int tickWidth = std::max(1, inner.width() / 10);
        const int tickHeight = std::max(2, inner.height() / 3);
        marks.tickCount = std::min(ratchet, engine::MaxRatchet);
        for (int hit = 0; hit < marks.tickCount; ++hit) {
            const int centre = inner.left() + (2 * hit + 1) * inner.width() / (2 * marks.tickCount);
            marks.ticks[size_t(hit)] =
                QRect(centre - tickWidth / 2, inner.bottom() + 1 - tickHeight, tickWidth, tickHeight);
        }
    }
    if (condition.everyLoops > 1) {
        const int size = std::max(3, std::min(inner.width(), inner.height()) / 3);
        marks.corner = QRect(inner.right() + 1 - size, inner.top(), size, size);
    }
    return marks;
}

void paintGrooveMarks(QPainter& painter, const Document& d, int pattern, const GridGeometry& g, const QRect& gridPane,
                      const QRegion& area, QRgb windowFace, int playStep)
{
    if (!g.usable()) return;
    const int division = d.values.Division;
    const int steps = std::min(division * d.values.BeatsPerMeasure, StepsPerLine);
    const QRect bounds = area.boundingRect() & gridPane;
    if (bounds.isEmpty()) return;
    const int firstLine = std::max(0, g.lineAt(bounds.top()));
    const int lastLine = g.lineAt(bounds.bottom()) < 0 ? LinesPerPattern - 1 : g.lineAt(bounds.bottom());
    const engine::GrooveBlock& groove = d.tables.groove;
    // Each cell's marks in drawing order: its wash, then ticks and corner on it. Opaque ones are
    // written straight into the backing store (a pattern full of groove has thousands); those of
    // the band's step are laid over its lit cells.
    struct Mark {
        QRect rect;
        QRgb colour;  // with its alpha
    };
    std::vector<Mark> opaque, overBand;
    for (int line = firstLine; line <= lastLine; ++line)
        for (int step = 0; step < steps; ++step) {
            const int index = engine::grooveCellIndex(pattern, line, step);
            if (groove.missingChance[index] == 0 && groove.repeat[index] == 0) continue;
            const uint8_t velocity = cellAt(d, pattern, line, step);
            const QRect cell = g.cellRect(line, step, division);
            if (velocity == 0 || !bounds.intersects(cell)) continue;
            const CellGrooveMarks marks = cellGrooveMarks(
                cell, velocity, cellProbability(d, pattern, line, step), cellRatchet(d, pattern, line, step),
                cellCondition(d, pattern, line, step), windowFace, step == playStep);
            std::vector<Mark>& into = step == playStep ? overBand : opaque;
            // Cut to the grid's part of the window; the paint keeps them inside its area.
            if (!marks.wash.isEmpty()) into.push_back({marks.wash & gridPane, marks.washColour.rgba()});
            const QRgb ink = marks.ink.rgba();
            for (int tick = 0; tick < marks.tickCount; ++tick)
                into.push_back({marks.ticks[size_t(tick)] & gridPane, ink});
            if (!marks.corner.isEmpty()) into.push_back({marks.corner & gridPane, ink});
        }
    const qreal ratio = painter.device()->devicePixelRatioF();
    QPoint origin;
    if (QImage* target = opaque.empty() ? nullptr : directPaintTarget(painter, ratio, origin)) {
        for (const QRect& part : area) {
            RectFiller filler(*target, ratio, origin, toPixels(part & gridPane, ratio).translated(origin));
            for (const Mark& mark : opaque) filler.fill(mark.rect, mark.colour);
        }
        opaque.clear();
    }
    for (const std::vector<Mark>* marks : {&opaque, &overBand})
        for (const Mark& mark : *marks) painter.fillRect(mark.rect, QColor::fromRgba(mark.colour));
}

LineNameLook lineNameLook(const Document& d, int pattern, int line, const QPalette& colours)
{
    LineNameLook look{colours.color(QPalette::ButtonText), QColor(), false};
    bool anySolo = false;
    for (int other = 0; other < LinesPerPattern && !anySolo; ++other) anySolo = lineSoloed(d, pattern, other);
    const bool muted = lineMuted(d, pattern, line);
    const bool soloed = lineSoloed(d, pattern, line);
    if (soloed && !muted) {
        look.fill = colours.color(QPalette::Highlight);
        look.text = colours.color(QPalette::HighlightedText);
    } else if (muted || anySolo) {
        look.text = colours.color(QPalette::Disabled, QPalette::ButtonText);
        look.struck = muted;
    }
    return look;
}

QRegion lineOffsetArrow(const QRect& row, int offsetMs)
{
    if (offsetMs == 0 || row.isEmpty()) return {};
    // About half the row high with its tip on the middle line, a pixel clear of the grid; one
    // column at a time, so that it is exactly the same at every size.
    const int half = std::max(1, row.height() / 4);
    const int right = row.right() - 1, middle = row.top() + (row.height() - 1) / 2;
    QRegion arrow;
    for (int column = 0; column <= half; ++column) {
        const int reach = half - column;  // from the base at column 0 to the tip
        const int x = offsetMs > 0 ? right - half + column : right - column;
        arrow += QRect(x, middle - reach, 1, 2 * reach + 1);
    }
    return arrow;
}
