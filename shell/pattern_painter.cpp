#include "shell/pattern_painter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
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
    {80, 128, 191, 255}, {100, 0, 128, 255},  {255, 0, 0, 255},
};
constexpr VelocityColor DarkPaletteColors[] = {
    {20, 255, 255, 255}, {40, 255, 255, 191}, {60, 255, 255, 0},
    {80, 128, 191, 255}, {100, 30, 144, 255}, {255, 96, 96, 255},
};
constexpr int ColourCount = int(std::size(VelocityColors));

constexpr int EmptyLook = 0;               // the looks: 0 an empty cell, 1 + the index of its colour otherwise
constexpr int LitLooks = 1 + ColourCount;  // a look + LitLooks: the same under the playing band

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
    if (velocity == 0) return EmptyLook;
    int index = 0;
    while (index + 1 < ColourCount && velocity > VelocityColors[index].upTo) ++index;
    return 1 + index;
}

QRect toPixels(const QRect& rect, qreal ratio)
{
    if (ratio == 1.0) return rect;
    const int left = qRound(rect.left() * ratio), top = qRound(rect.top() * ratio);
    return QRect(left, top, qRound((rect.right() + 1) * ratio) - left, qRound((rect.bottom() + 1) * ratio) - top);
}

}  // namespace

// Fills rectangles of one opaque colour straight into a 32-bit image, shifted by `origin` device
// pixels and kept inside `clip`: a grid is thousands of one-pixel lines, far cheaper as row fills
// than strokes. Takes the image's bits once: each access through the image would check for
// sharing and drop the painter's caches of it.
class RectFiller {
public:
    RectFiller(QImage& image, qreal ratio, QPoint origin, QRect clip)
        : bits_(image.bits()), stride_(image.bytesPerLine()), ratio_(ratio), origin_(origin), clip_(clip & image.rect())
    {
    }
    RectFiller(QImage& image, qreal ratio) : RectFiller(image, ratio, {}, image.rect()) {}

    // The device pixels of a rectangle, before the clip.
    QRect pixels(const QRect& rect) const { return toPixels(rect, ratio_).translated(origin_); }
    bool touches(const QRect& rect) const { return pixels(rect).intersects(clip_); }

    void fill(const QRect& rect, QRgb colour)
    {
        const QRect target = pixels(rect) & clip_;
        for (int y = target.top(); y <= target.bottom(); ++y) fillRow(rowAt(y) + target.left(), target.width(), colour);
    }

    // Rectangles filled row by row: down a tall image one column at a time, every pixel would
    // miss the memory cache.
    void fillByRows(const std::vector<QRect>& rects, QRgb colour)
    {
        std::vector<QRect> targets;
        QRect rows;
        for (const QRect& rect : rects)
            if (const QRect target = pixels(rect) & clip_; !target.isEmpty()) {
                targets.push_back(target);
                rows |= target;
            }
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            QRgb* row = rowAt(y);
            for (const QRect& target : targets)
                if (y >= target.top() && y <= target.bottom()) fillRow(row + target.left(), target.width(), colour);
        }
    }

    // Copies `width` pixels of a tile's row to device pixel row y, from device pixel x on.
    void copyRow(const QRgb* source, int width, int x, int y)
    {
        if (y < clip_.top() || y > clip_.bottom()) return;
        const int left = std::max(x, clip_.left());
        const int right = std::min(x + width - 1, clip_.right());
        if (left <= right) std::memcpy(rowAt(y) + left, source + (left - x), size_t(right - left + 1) * sizeof(QRgb));
    }

private:
    QRgb* rowAt(int y) const { return reinterpret_cast<QRgb*>(bits_ + qsizetype(y) * stride_); }

    // The C library's wide fill is vectorised; a 32-bit wchar_t is a pixel.
    static void fillRow(QRgb* row, int count, QRgb colour)
    {
        static_assert(sizeof(wchar_t) == sizeof(QRgb));
        if (count >= 8)
            std::wmemset(reinterpret_cast<wchar_t*>(row), wchar_t(colour), size_t(count));
        else
            std::fill(row, row + count, colour);
    }

    uchar* bits_;
    qsizetype stride_;
    qreal ratio_;
    QPoint origin_;
    QRect clip_;
};

namespace {

const VelocityColor& colourOf(int look, bool dark) { return (dark ? DarkPaletteColors : VelocityColors)[look - 1]; }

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
    if (lit) fill = mix(mix(fill, qRgb(255, 255, 255), LitCellWhite), layout.highlight, LitCellOpacity);
    filler.fill(cell, fill);
    const int l = cell.left(), t = cell.top(), w = cell.width(), h = cell.height();
    if (w < SmallestBevelledCell || h < SmallestBevelledCell) return;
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

// The grid lines; with `tiled` the cell pictures carry the line at the left of each cell, and
// only the beats' right edges are drawn here.
void drawGrid(RectFiller& filler, const PatternLayout& layout, bool tiled)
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
        for (int k = tiled ? division : 0; k <= division; ++k)
            verticals.emplace_back(left + beat * beatWidth + k * layout.cellWidth, top, 1, gridHeight + 1);
    filler.fillByRows(verticals, ink);
    for (int line = 1; line < LinesPerPattern; ++line)
        for (int beat = 0; beat < beats; ++beat)
            filler.fill(
                QRect(left + beat * beatWidth, top + line * layout.cellHeight, division * layout.cellWidth + 1, 1),
                ink);
}

// The image a painter draws into, when it is one whose pixels can be written directly: 32 bits,
// not shared, drawn at the layout's pixel ratio without rotation. Else nullptr.
QImage* directTarget(QPainter& painter, qreal ratio, QPoint& origin)
{
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QTransform& transform = painter.deviceTransform();
    const bool plain = transform.type() <= QTransform::TxScale && transform.m11() == ratio && transform.m22() == ratio;
    const QImage::Format format = image->format();
    const bool opaque32 = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                          format == QImage::Format_ARGB32_Premultiplied;
    if (!plain || !opaque32 || !image->isDetached()) return nullptr;
    origin = QPoint(qRound(transform.dx()), qRound(transform.dy()));
    return image;
}

}  // namespace

bool isDarkColour(QRgb face) { return qGray(face) < 128; }

QColor velocityColor(uint8_t velocity, bool darkPalette)
{
    const VelocityColor& colour = colourOf(std::max(lookOf(velocity), 1), darkPalette);
    return QColor(colour.red, colour.green, colour.blue);
}

void PatternPicture::setLayout(const PatternLayout& layout)
{
    if (valid_ && layout == layout_) return;
    layout_ = layout;
    valid_ = true;
    prepareTiles();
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
    if (!layout_.usable || step < 0) return {};
    return QRect(stepLeft(step) + 1, layout_.gridTop, layout_.cellWidth - 1, LinesPerPattern * layout_.cellHeight + 1);
}

void PatternPicture::prepareTiles()
{
    // With a whole pixel ratio every cell has the same pixels wherever it lies: one picture per
    // look, the grid line at the cell's left included.
    const qreal ratio = layout_.ratio;
    const bool wholeRatio = ratio >= 1.0 && ratio == std::floor(ratio);
    const QRect tile(0, 0, layout_.cellWidth, layout_.cellHeight - 1);
    const QRect cell = tile.adjusted(1, 0, 0, 0);
    for (size_t look = 0; look < tiles_.size(); ++look) {
        if (!layout_.usable || !wholeRatio || cell.isEmpty()) {
            tiles_[look] = QImage();
            continue;
        }
        tiles_[look] = QImage(toPixels(tile, ratio).size(), QImage::Format_ARGB32_Premultiplied);
        RectFiller filler(tiles_[look], ratio);
        filler.fill(QRect(0, 0, 1, tile.height()), layout_.gridLine);
        drawLook(filler, cell, int(look), layout_);
    }
}

void PatternPicture::drawArea(RectFiller& filler, const QRect& area, const PatternCells& cells, int playStep) const
{
    // Every pixel of the area once: around the grid and in the beat gaps, then the lines, the
    // cells (empty or not) and the band over the playing step.
    if (!layout_.usable) {
        filler.fill(area, layout_.background);
        return;
    }
    const int division = layout_.division, beats = layout_.beats;
    const int beatWidth = division * layout_.cellWidth + BeatGap;
    const QRect grid(layout_.gridLeft, layout_.gridTop,
                     division * beats * layout_.cellWidth + (beats - 1) * BeatGap + 1,
                     LinesPerPattern * layout_.cellHeight + 1);
    for (const QRect& outside : QRegion(area).subtracted(grid)) filler.fill(outside, layout_.background);
    if (!area.intersects(grid)) return;
    for (int beat = 0; beat + 1 < beats; ++beat)
        filler.fill(QRect(grid.left() + beat * beatWidth + division * layout_.cellWidth + 1, grid.top(), BeatGap - 1,
                          grid.height()),
                    layout_.background);
    const bool tiled = !tiles_[EmptyLook].isNull();
    drawGrid(filler, layout_, tiled);
    const int steps = std::min(division * beats, StepsPerLine);
    int firstStep = steps, lastStep = -1;
    for (int step = 0; step < steps; ++step)
        if (filler.touches(bandRect(step))) {
            firstStep = std::min(firstStep, step);
            lastStep = step;
        }
    if (playStep >= firstStep && playStep <= lastStep) {
        // The line segments across the band take its tint too.
        const QRgb ink = mix(layout_.gridLine, layout_.highlight, BandOpacity);
        const QRect band = bandRect(playStep);
        for (int line = 0; line <= LinesPerPattern; ++line)
            filler.fill(QRect(band.left(), layout_.gridTop + line * layout_.cellHeight, band.width(), 1), ink);
    }
    // Row by row across each line of cells, so memory is written in order (tile rows are in the
    // cache); at a fractional pixel ratio, without cell pictures, cell by cell.
    for (int line = 0; line < LinesPerPattern; ++line) {
        auto lookAt = [&](int step) {
            return lookOf(cells[size_t(line * StepsPerLine + step)]) + (step == playStep ? LitLooks : 0);
        };
        if (!tiled) {
            for (int step = firstStep; step <= lastStep; ++step)
                drawLook(filler, cellRect(line, step), lookAt(step), layout_);
            continue;
        }
        std::array<QPoint, StepsPerLine> at;
        std::array<const uchar*, StepsPerLine> tileBits;
        for (int step = firstStep; step <= lastStep; ++step) {
            at[size_t(step)] = filler.pixels(cellRect(line, step).adjusted(-1, 0, 0, 0)).topLeft();
            tileBits[size_t(step)] = tiles_[size_t(lookAt(step))].constBits();
        }
        // Every tile has the same size and layout.
        const qsizetype tileStride = tiles_[EmptyLook].bytesPerLine();
        const int tileWidth = tiles_[EmptyLook].width();
        for (int row = 0; row < tiles_[EmptyLook].height(); ++row)
            for (int step = firstStep; step <= lastStep; ++step)
                filler.copyRow(reinterpret_cast<const QRgb*>(tileBits[size_t(step)] + row * tileStride), tileWidth,
                               at[size_t(step)].x(), at[size_t(step)].y() + row);
    }
}

void PatternPicture::paint(QPainter& painter, const QRect& area, int scrollX, const PatternCells& cells, int playStep)
{
    // The area (window coordinates) shows the grid shifted left by scrollX.
    const QRect content = area.translated(scrollX, 0);
    const int shift = -qRound(scrollX * layout_.ratio);
    QPoint origin;
    if (QImage* target = directTarget(painter, layout_.ratio, origin)) {
        // Straight into the backing store: its pixels written once, nothing read.
        RectFiller filler(*target, layout_.ratio, origin + QPoint(shift, 0),
                          toPixels(area, layout_.ratio).translated(origin));
        drawArea(filler, content, cells, playStep);
        return;
    }
    // Any other device (a grab into a pixmap): drawn apart, then copied.
    const QRect pixels = toPixels(content, layout_.ratio);
    if (scratch_.size() != pixels.size()) scratch_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    RectFiller filler(scratch_, layout_.ratio, -pixels.topLeft(), scratch_.rect());
    drawArea(filler, content, cells, playStep);
    scratch_.setDevicePixelRatio(layout_.ratio);
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(area), scratch_, QRectF(scratch_.rect()));
    painter.setCompositionMode(mode);
}
