#include "shell/pattern_painter.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

struct VelocityColor {
    int upTo;
    uint8_t red, green, blue;
};
constexpr VelocityColor VelocityColors[] = {
    {20, 255, 255, 255}, {40, 255, 255, 191}, {60, 255, 255, 0},
    {80, 128, 191, 255}, {100, 0, 128, 255}, {255, 0, 0, 255},
};

constexpr int EmptyLook = 0;  // the looks: 0 an empty cell, 1 + the index of its colour otherwise

constexpr int CopyBandHeight = 64;  // rows

int lookOf(uint8_t velocity)
{
    if (velocity == 0)
        return EmptyLook;
    int index = 0;
    while (index + 1 < int(std::size(VelocityColors)) && velocity > VelocityColors[index].upTo)
        ++index;
    return 1 + index;
}

QRect toPixels(const QRect& rect, qreal ratio)
{
    if (ratio == 1.0)
        return rect;
    const int left = qRound(rect.left() * ratio), top = qRound(rect.top() * ratio);
    return QRect(left, top, qRound((rect.right() + 1) * ratio) - left, qRound((rect.bottom() + 1) * ratio) - top);
}

}  // namespace

// Fills rectangles of one opaque colour straight into a 32-bit image: a full grid is thousands
// of one-pixel lines, far cheaper as row fills than strokes. Takes the image's bits once: each
// access through the image would check for sharing and drop the painter's caches of it.
class RectFiller {
public:
    RectFiller(QImage& image, qreal ratio)
        : bits_(image.bits()), stride_(image.bytesPerLine()), ratio_(ratio), clip_(image.rect())
    {
    }

    void fill(const QRect& rect, QRgb colour)
    {
        const QRect target = toPixels(rect, ratio_) & clip_;
        for (int y = target.top(); y <= target.bottom(); ++y) {
            QRgb* row = rowAt(y);
            std::fill(row + target.left(), row + target.right() + 1, colour);
        }
    }

    // Rectangles filled row by row: down a tall image one column at a time, every pixel would
    // miss the memory cache.
    void fillByRows(const std::vector<QRect>& rects, QRgb colour)
    {
        std::vector<QRect> targets;
        QRect rows;
        for (const QRect& rect : rects)
            if (const QRect target = toPixels(rect, ratio_) & clip_; !target.isEmpty()) {
                targets.push_back(target);
                rows |= target;
            }
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            QRgb* row = rowAt(y);
            for (const QRect& target : targets)
                if (y >= target.top() && y <= target.bottom())
                    std::fill(row + target.left(), row + target.right() + 1, colour);
        }
    }

    // Copies the whole of a tile (same format) with its top-left at pixel `at`.
    void copy(const QImage& tile, QPoint at)
    {
        const QRect whole(at, tile.size());
        const QRect target = whole & clip_;
        const QPoint from = target.topLeft() - whole.topLeft();
        const size_t rowBytes = size_t(target.width()) * sizeof(QRgb);
        for (int y = 0; y < target.height(); ++y)
            std::memcpy(rowAt(target.top() + y) + target.left(),
                        reinterpret_cast<const QRgb*>(tile.constScanLine(from.y() + y)) + from.x(), rowBytes);
    }

    // The play cursor: the colours of one column inverted, as an inverting pen draws it.
    void invert(const QRect& rect)
    {
        const QRect target = toPixels(rect, ratio_) & clip_;
        for (int y = target.top(); y <= target.bottom(); ++y)
            for (int x = target.left(); x <= target.right(); ++x)
                rowAt(y)[x] ^= 0x00FFFFFF;
    }

private:
    QRgb* rowAt(int y) const { return reinterpret_cast<QRgb*>(bits_ + qsizetype(y) * stride_); }

    uchar* bits_;
    qsizetype stride_;
    qreal ratio_;
    QRect clip_;
};

namespace {

// One cell of a look: the background, or the colour with a raised edge (light outer and white
// inner top-left, dark outer and grey inner bottom-right).
void drawLook(RectFiller& filler, const QRect& cell, int look, const PatternLayout& layout)
{
    if (look == EmptyLook) {
        filler.fill(cell, layout.background);
        return;
    }
    const VelocityColor& colour = VelocityColors[look - 1];
    filler.fill(cell, qRgb(colour.red, colour.green, colour.blue));
    const int l = cell.left(), t = cell.top(), w = cell.width(), h = cell.height();
    if (w < 4 || h < 4)
        return;
    const QRgb highlight = qRgb(255, 255, 255);
    filler.fill(QRect(l, t, w - 1, 1), layout.light);
    filler.fill(QRect(l, t + 1, 1, h - 2), layout.light);
    filler.fill(QRect(l + 1, t + 1, w - 3, 1), highlight);
    filler.fill(QRect(l + 1, t + 2, 1, h - 4), highlight);
    filler.fill(QRect(l, t + h - 1, w, 1), layout.darkShadow);
    filler.fill(QRect(l + w - 1, t, 1, h - 1), layout.darkShadow);
    filler.fill(QRect(l + 1, t + h - 2, w - 2, 1), layout.shadow);
    filler.fill(QRect(l + w - 2, t + 1, 1, h - 3), layout.shadow);
}

void drawGrid(RectFiller& filler, const PatternLayout& layout)
{
    const QRgb black = qRgb(0, 0, 0);
    const int left = layout.gridLeft, top = layout.gridTop, division = layout.division, beats = layout.beats;
    const int beatWidth = division * layout.cellWidth + BeatGap;
    const int gridWidth = division * beats * layout.cellWidth + (beats - 1) * BeatGap;
    const int gridHeight = LinesPerPattern * layout.cellHeight;
    filler.fill(QRect(left, top, gridWidth + 1, 1), black);
    filler.fill(QRect(left, top + gridHeight, gridWidth + 1, 1), black);
    std::vector<QRect> verticals;
    for (int beat = 0; beat < beats; ++beat)
        for (int k = 0; k <= division; ++k)
            verticals.emplace_back(left + beat * beatWidth + k * layout.cellWidth, top, 1, gridHeight + 1);
    filler.fillByRows(verticals, black);
    for (int line = 1; line < LinesPerPattern; ++line)
        for (int beat = 0; beat < beats; ++beat)
            filler.fill(QRect(left + beat * beatWidth, top + line * layout.cellHeight, division * layout.cellWidth + 1, 1),
                        black);
}

}  // namespace

QColor velocityColor(uint8_t velocity)
{
    const VelocityColor& colour = VelocityColors[std::max(lookOf(velocity), 1) - 1];
    return QColor(colour.red, colour.green, colour.blue);
}

void PatternPicture::refresh(const PatternLayout& layout, const PatternCells& cells)
{
    if (!valid_ || !(layout == layout_)) {
        layout_ = layout;
        prepareTiles();
        drawAll(cells);
        shown_ = cells;
        valid_ = true;
        return;
    }
    if (cells == shown_ || !layout_.usable)
        return;
    RectFiller filler(image_, layout_.ratio);
    const int steps = std::min(layout_.division * layout_.beats, StepsPerLine);
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < steps; ++step) {
            const size_t index = size_t(line * StepsPerLine + step);
            if (cells[index] != shown_[index])
                drawCell(filler, line, step, cells[index]);
        }
    shown_ = cells;
}

QRect PatternPicture::cellRect(int line, int step) const
{
    const int x = layout_.gridLeft + (step / layout_.division) * BeatGap + step * layout_.cellWidth;
    const int y = layout_.gridTop + line * layout_.cellHeight;
    return QRect(x + 1, y + 1, layout_.cellWidth - 1, layout_.cellHeight - 1);
}

void PatternPicture::prepareTiles()
{
    const qreal ratio = layout_.ratio;
    const bool wholeRatio = ratio >= 1.0 && ratio == std::floor(ratio);
    const QRect cell(0, 0, layout_.cellWidth - 1, layout_.cellHeight - 1);
    for (size_t look = 0; look < tiles_.size(); ++look) {
        if (!layout_.usable || !wholeRatio || cell.isEmpty()) {
            tiles_[look] = QImage();
            continue;
        }
        // With a whole pixel ratio every cell has the same pixels wherever it lies.
        tiles_[look] = QImage(toPixels(cell, ratio).size(), QImage::Format_ARGB32_Premultiplied);
        RectFiller filler(tiles_[look], ratio);
        drawLook(filler, cell, int(look), layout_);
    }
}

void PatternPicture::drawAll(const PatternCells& cells)
{
    if (image_.size() != layout_.pixels) {
        // The backing store's own format: copying needs no conversion (every colour is opaque).
        image_ = QImage(layout_.pixels, QImage::Format_ARGB32_Premultiplied);
    }
    image_.setDevicePixelRatio(layout_.ratio);
    if (!layout_.usable) {
        image_.fill(layout_.background);
        return;
    }
    // Every pixel once: around the grid and in the beat gaps here, then the lines and the cells
    // (empty or not).
    RectFiller filler(image_, layout_.ratio);
    const int division = layout_.division, beats = layout_.beats;
    const int beatWidth = division * layout_.cellWidth + BeatGap;
    const QRect grid(layout_.gridLeft, layout_.gridTop, division * beats * layout_.cellWidth + (beats - 1) * BeatGap + 1,
                     LinesPerPattern * layout_.cellHeight + 1);
    const QRect whole(QPoint(0, 0), (QSizeF(layout_.pixels) / layout_.ratio).toSize().grownBy({0, 0, 1, 1}));
    for (const QRect& outside : QRegion(whole).subtracted(grid))
        filler.fill(outside, layout_.background);
    for (int beat = 0; beat + 1 < beats; ++beat)
        filler.fill(QRect(grid.left() + beat * beatWidth + division * layout_.cellWidth + 1, grid.top(), BeatGap - 1,
                          grid.height()),
                    layout_.background);
    drawGrid(filler, layout_);
    const int steps = std::min(division * beats, StepsPerLine);
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < steps; ++step)
            drawCell(filler, line, step, cells[size_t(line * StepsPerLine + step)]);
}

void PatternPicture::drawCell(RectFiller& filler, int line, int step, uint8_t velocity) const
{
    const QRect cell = cellRect(line, step);
    const int look = lookOf(velocity);
    if (const QImage& tile = tiles_[size_t(look)]; !tile.isNull())
        filler.copy(tile, toPixels(cell, layout_.ratio).topLeft());
    else
        drawLook(filler, cell, look, layout_);
}

void PatternPicture::invertCursor(const QRect& column)
{
    RectFiller filler(image_, layout_.ratio);
    filler.invert(column);
}

void PatternPicture::copyTo(QPainter& painter, const QRect& area, int cursorX)
{
    QRect cursor;
    if (cursorX != 0 && layout_.usable)
        cursor = QRect(cursorX, layout_.gridTop, 1, LinesPerPattern * layout_.cellHeight + 1) & area;
    if (!cursor.isEmpty())
        invertCursor(cursor);
    // Every pixel is opaque: a plain copy, no blending.
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Copied in bands: a taller copy is handed to worker threads, whose hand-off costs more than
    // the copy itself (for the cursor's column) and saves nothing on a full window, where the
    // copy is bound by memory.
    for (int top = area.top(); top <= area.bottom(); top += CopyBandHeight) {
        const QRect band(area.left(), top, area.width(), std::min(CopyBandHeight, area.bottom() + 1 - top));
        painter.drawImage(QRectF(band), image_, toPixels(band, layout_.ratio));
    }
    painter.setCompositionMode(mode);
    if (!cursor.isEmpty())
        invertCursor(cursor);
}
