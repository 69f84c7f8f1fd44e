#include "shell/pattern_painter.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

struct VelocityColor {
    int upTo;
    uint8_t red, green, blue;
};
// Luminance contrast against the face (WCAG ratio): on a light face (#efefef) 1.15, 1.11, 1.07,
// 1.69, 3.30, 7.47; the three light colours differ from it and from each other by hue and by
// their raised edge. On a dark face (#353535) the two blues are lightened so that the loudest
// cell still stands out: 12.27, 11.86, 11.42, 6.32, 3.79, 2.70.
constexpr VelocityColor VelocityColors[] = {
    {20, 255, 255, 255}, {40, 255, 255, 191}, {60, 255, 255, 0},
    {80, 128, 191, 255}, {100, 0, 128, 255}, {255, 0, 0, 255},
};
constexpr VelocityColor DarkPaletteColors[] = {
    {20, 255, 255, 255}, {40, 255, 255, 191}, {60, 255, 255, 0},
    {80, 128, 191, 255}, {100, 30, 144, 255}, {255, 96, 96, 255},
};
constexpr int ColourCount = int(std::size(VelocityColors));

constexpr int EmptyLook = 0;  // the looks: 0 an empty cell, 1 + the index of its colour otherwise
constexpr int LitLooks = 1 + ColourCount;  // a look + LitLooks: the same under the playing band

constexpr int CopyBandHeight = 64;  // device pixel rows
constexpr int SmallestBevelledCell = 12;  // pixels each way: a smaller cell shows its colour only

// The band: a translucent highlight over the column, its cells lightened first so they stand
// out brighter than the rest of the grid.
constexpr qreal BandOpacity = 0.45;
constexpr qreal LitCellWhite = 0.4;
constexpr qreal LitCellOpacity = 0.3;

QRgb mix(QRgb from, QRgb to, qreal amount)
{
    auto channel = [amount](int a, int b) { return int(a + (b - a) * amount + 0.5); };
    return qRgb(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)), channel(qBlue(from), qBlue(to)));
}

int lookOf(uint8_t velocity)
{
    if (velocity == 0)
        return EmptyLook;
    int index = 0;
    while (index + 1 < ColourCount && velocity > VelocityColors[index].upTo)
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

private:
    QRgb* rowAt(int y) const { return reinterpret_cast<QRgb*>(bits_ + qsizetype(y) * stride_); }

    uchar* bits_;
    qsizetype stride_;
    qreal ratio_;
    QRect clip_;
};

namespace {

const VelocityColor& colourOf(int look, bool dark)
{
    return (dark ? DarkPaletteColors : VelocityColors)[look - 1];
}

// One cell of a look: the face, or the colour with a raised edge (light outer and white inner
// top-left, dark outer and grey inner bottom-right) where the cell has room for it.
void drawLook(RectFiller& filler, const QRect& cell, int look, const PatternLayout& layout)
{
    const bool lit = look >= LitLooks;
    const int base = lit ? look - LitLooks : look;
    if (base == EmptyLook) {
        filler.fill(cell, lit ? mix(layout.background, layout.highlight, BandOpacity) : layout.background);
        return;
    }
    const VelocityColor& colour = colourOf(base, isDarkColour(layout.background));
    QRgb fill = qRgb(colour.red, colour.green, colour.blue);
    if (lit)
        fill = mix(mix(fill, qRgb(255, 255, 255), LitCellWhite), layout.highlight, LitCellOpacity);
    filler.fill(cell, fill);
    const int l = cell.left(), t = cell.top(), w = cell.width(), h = cell.height();
    if (w < SmallestBevelledCell || h < SmallestBevelledCell)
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
    const QRgb ink = layout.gridLine;
    const int left = layout.gridLeft, top = layout.gridTop, division = layout.division, beats = layout.beats;
    const int beatWidth = division * layout.cellWidth + BeatGap;
    const int gridWidth = division * beats * layout.cellWidth + (beats - 1) * BeatGap;
    const int gridHeight = LinesPerPattern * layout.cellHeight;
    filler.fill(QRect(left, top, gridWidth + 1, 1), ink);
    filler.fill(QRect(left, top + gridHeight, gridWidth + 1, 1), ink);
    std::vector<QRect> verticals;
    for (int beat = 0; beat < beats; ++beat)
        for (int k = 0; k <= division; ++k)
            verticals.emplace_back(left + beat * beatWidth + k * layout.cellWidth, top, 1, gridHeight + 1);
    filler.fillByRows(verticals, ink);
    for (int line = 1; line < LinesPerPattern; ++line)
        for (int beat = 0; beat < beats; ++beat)
            filler.fill(QRect(left + beat * beatWidth, top + line * layout.cellHeight, division * layout.cellWidth + 1, 1),
                        ink);
}

}  // namespace

bool isDarkColour(QRgb face) { return qGray(face) < 128; }

QColor velocityColor(uint8_t velocity, bool darkPalette)
{
    const VelocityColor& colour = colourOf(std::max(lookOf(velocity), 1), darkPalette);
    return QColor(colour.red, colour.green, colour.blue);
}

void PatternPicture::refresh(const PatternLayout& layout, const PatternCells& cells)
{
    if (!valid_ || !(layout == layout_)) {
        layout_ = layout;
        shown_ = cells;
        prepareTiles();
        drawAll();
        valid_ = true;
        return;
    }
    if (!layout_.usable || cells == shown_)
        return;
    RectFiller filler(image_, layout_.ratio);
    const int steps = std::min(layout_.division * layout_.beats, StepsPerLine);
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < steps; ++step) {
            const size_t index = size_t(line * StepsPerLine + step);
            if (cells[index] != shown_[index]) {
                shown_[index] = cells[index];
                drawCell(filler, line, step, false);
            }
        }
}

int PatternPicture::stepLeft(int step) const
{
    return layout_.gridLeft + (step / layout_.division) * BeatGap + step * layout_.cellWidth;
}

QRect PatternPicture::cellRect(int line, int step) const
{
    const int y = layout_.gridTop + line * layout_.cellHeight;
    return QRect(stepLeft(step) + 1, y + 1, layout_.cellWidth - 1, layout_.cellHeight - 1);
}

QRect PatternPicture::bandRect(int step) const
{
    if (!layout_.usable || step < 0)
        return {};
    return QRect(stepLeft(step) + 1, layout_.gridTop, layout_.cellWidth - 1, LinesPerPattern * layout_.cellHeight + 1);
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

void PatternPicture::drawAll()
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
    // (empty or not), then the band over the playing step.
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
            drawCell(filler, line, step, false);
}

void PatternPicture::drawBand(int step)
{
    // A small image of its own: drawing it touches a few cache lines per row instead of the
    // rows of the whole picture. The line segments across the column take the tint too.
    const QRect band = bandRect(step);
    const QSize pixels = toPixels(band, layout_.ratio).size();
    if (band_.size() != pixels)
        band_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    band_.setDevicePixelRatio(layout_.ratio);
    RectFiller filler(band_, layout_.ratio);
    const QRgb ink = mix(layout_.gridLine, layout_.highlight, BandOpacity);
    for (int line = 0; line <= LinesPerPattern; ++line)
        filler.fill(QRect(0, line * layout_.cellHeight, band.width(), 1), ink);
    for (int line = 0; line < LinesPerPattern; ++line)
        drawCell(filler, line, step, true, band.topLeft());
}

void PatternPicture::drawCell(RectFiller& filler, int line, int step, bool lit, QPoint origin) const
{
    const QRect cell = cellRect(line, step).translated(-origin);
    const int look = lookOf(shown_[size_t(line * StepsPerLine + step)]) + (lit ? LitLooks : 0);
    if (const QImage& tile = tiles_[size_t(look)]; !tile.isNull())
        filler.copy(tile, toPixels(cell, layout_.ratio).topLeft());
    else
        drawLook(filler, cell, look, layout_);
}

void PatternPicture::copyPixels(QPainter& painter, const QImage& from, const QRect& area, QPoint to) const
{
    // Copied in bands: a taller copy is handed to worker threads, whose hand-off costs more than
    // the copy itself (for the playing band's strip) and saves nothing on a full window, where
    // the copy is bound by memory.
    const QPoint shift = to - area.topLeft();
    const int bandHeight = std::max(1, int(CopyBandHeight / layout_.ratio));
    for (int top = area.top(); top <= area.bottom(); top += bandHeight) {
        const QRect rows(area.left(), top, area.width(), std::min(bandHeight, area.bottom() + 1 - top));
        painter.drawImage(QRectF(rows.translated(shift)), from, toPixels(rows, layout_.ratio));
    }
}

void PatternPicture::copyTo(QPainter& painter, const QRect& area, QPoint to, int playStep)
{
    const int steps = std::min(layout_.division * layout_.beats, StepsPerLine);
    const QRect band = playStep < steps ? bandRect(playStep) & area : QRect();
    // Every pixel is opaque: a plain copy, no blending.
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QPoint shift = to - area.topLeft();
    for (const QRect& plain : QRegion(area).subtracted(band))
        copyPixels(painter, image_, plain, plain.topLeft() + shift);
    if (!band.isEmpty()) {
        drawBand(playStep);
        const QPoint bandOrigin = bandRect(playStep).topLeft();
        copyPixels(painter, band_, band.translated(-bandOrigin), band.topLeft() + shift);
    }
    painter.setCompositionMode(mode);
}
