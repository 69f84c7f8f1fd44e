#include "ui/pattern/pattern_painter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include "platform/huge_pages.h"
#include "ui/pattern/rect_filler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

struct VelocityColor {
    int upTo;
    uint8_t red, green, blue;
};
// Empty cells on a light palette lie on the classic button-face grey, so that even the lightest
// colours stand out from them: luminance contrast (WCAG ratio) 1.82, 1.76, 1.69, 1.07 (told
// apart by its hue), 2.32, 4.56, and every filled cell raised by its edge. On a dark face
// (#353535) empty cells keep the face, and the two blues are lightened so that the loudest cell
// still stands out: 12.27, 11.86, 11.42, 6.32, 3.79, 2.70.
constexpr QRgb LightCellFace = qRgb(192, 192, 192);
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

// A repaint at least this many device pixels wide draws each run of equal rows once and streams
// it into the backing store; a narrower one (the band's strips) draws straight into it, since
// streaming stores of part of a cache line are slow.
constexpr int StreamedWidth = 256;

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

// Copies a row of pixels that nothing reads back soon with streaming stores, which write whole
// cache lines without fetching them first: a window-wide repaint moves half the memory traffic.
// 32 bytes a store (16 fill a line too slowly to gain), so only where the processor has AVX2;
// memcpy up to the first aligned pixel and after the last. Ends with streamingDone().
#if defined(__x86_64__)
__attribute__((target("avx2"))) void streamRowAvx2(QRgb* target, const QRgb* source, int count)
{
    // Pixels up to the first 32-byte boundary (rows of 32-bit images are 4-byte aligned).
    const auto address = reinterpret_cast<uintptr_t>(target);
    int done = std::min(count, int((0 - address) % sizeof(__m256i) / sizeof(QRgb)));
    std::memcpy(target, source, size_t(done) * sizeof(QRgb));
    for (; done + int(sizeof(__m256i) / sizeof(QRgb)) <= count; done += int(sizeof(__m256i) / sizeof(QRgb)))
        _mm256_stream_si256(reinterpret_cast<__m256i*>(target + done),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + done)));
    std::memcpy(target + done, source + done, size_t(count - done) * sizeof(QRgb));
}

bool streamingStores()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}

void streamRow(QRgb* target, const QRgb* source, int count)
{
    if (streamingStores())
        streamRowAvx2(target, source, count);
    else
        std::memcpy(target, source, size_t(count) * sizeof(QRgb));
}

// Orders the streamed stores before anything that follows, such as handing the image on.
void streamingDone()
{
    if (streamingStores()) _mm_sfence();
}
#else
void streamRow(QRgb* target, const QRgb* source, int count)
{
    std::memcpy(target, source, size_t(count) * sizeof(QRgb));
}
void streamingDone() {}
#endif

const VelocityColor& colourOf(int look, bool dark) { return (dark ? DarkPaletteColors : VelocityColors)[look - 1]; }

// One cell of a look: the face, or the colour with a raised edge (light outer and white inner
// top-left, dark outer and grey inner bottom-right) where the cell has room for it.
void drawLook(RectFiller& filler, const QRect& cell, int look, const PatternLayout& layout)
{
    const bool lit = look >= LitLooks;
    const int base = lit ? look - LitLooks : look;
    if (base == EmptyLook) {
        const QRgb face = cellFace(layout.background);
        filler.fill(cell, lit ? mix(face, layout.highlight, BandOpacity) : face);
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

}  // namespace

QImage* directPaintTarget(QPainter& painter, qreal ratio, QPoint& origin)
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

bool isDarkColour(QRgb face) { return qGray(face) < 128; }

QRgb cellFace(QRgb windowFace) { return isDarkColour(windowFace) ? windowFace : LightCellFace; }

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
    const QImage& first = tiles_[EmptyLook];
    tileRowRepeats_.assign(size_t(first.height()), false);
    for (int row = 1; row < first.height(); ++row)
        tileRowRepeats_[size_t(row)] = std::all_of(tiles_.begin(), tiles_.end(), [row](const QImage& tile) {
            return std::memcmp(tile.constScanLine(row), tile.constScanLine(row - 1), size_t(tile.width()) * 4) == 0;
        });
}

int PatternPicture::findRowRuns(const QRect& pixels, int originY)
{
    // With cell pictures the grid's rows change only at its lines and where a picture's row
    // differs from the one above; around the grid and in its gaps every row is the same.
    const int ratio = int(layout_.ratio);
    std::vector<bool> starts(size_t(pixels.height()), false);
    auto start = [&](int y) {
        if (y > pixels.top() && y <= pixels.bottom()) starts[size_t(y - pixels.top())] = true;
    };
    for (int line = 0; line <= LinesPerPattern; ++line) {
        const int lineRow = (layout_.gridTop + line * layout_.cellHeight) * ratio + originY;
        start(lineRow);
        start(lineRow + ratio);
        for (size_t row = 1; line < LinesPerPattern && row < tileRowRepeats_.size(); ++row)
            if (!tileRowRepeats_[row]) start(lineRow + ratio + int(row));
    }
    runs_.resize(size_t(pixels.height()));
    int run = 0;
    for (size_t row = 0; row < runs_.size(); ++row) runs_[row] = run += starts[row] ? 1 : 0;
    return run + 1;
}

bool PatternPicture::drawAroundGrid(RectFiller& filler, const QRect& area) const
{
    const int division = layout_.division, beats = layout_.beats;
    const int beatWidth = division * layout_.cellWidth + BeatGap;
    const QRect grid(layout_.gridLeft, layout_.gridTop,
                     division * beats * layout_.cellWidth + (beats - 1) * BeatGap + 1,
                     LinesPerPattern * layout_.cellHeight + 1);
    for (const QRect& outside : QRegion(area).subtracted(grid)) filler.fill(outside, layout_.background);
    if (!area.intersects(grid)) return false;
    for (int beat = 0; beat + 1 < beats; ++beat)
        filler.fill(QRect(grid.left() + beat * beatWidth + division * layout_.cellWidth + 1, grid.top(), BeatGap - 1,
                          grid.height()),
                    layout_.background);
    return true;
}

PatternPicture::StepRange PatternPicture::touchedSteps(const RectFiller& filler) const
{
    const int steps = std::min(layout_.division * layout_.beats, StepsPerLine);
    StepRange touched{steps, -1};
    // A step's pictures reach from its left grid line, one pixel left of its band.
    const int columnHeight = LinesPerPattern * layout_.cellHeight + 1;
    for (int step = 0; step < steps; ++step)
        if (filler.touches(QRect(stepLeft(step), layout_.gridTop, layout_.cellWidth, columnHeight))) {
            touched.first = std::min(touched.first, step);
            touched.last = step;
        }
    return touched;
}

void PatternPicture::drawBandLines(RectFiller& filler, int playStep) const
{
    // The line segments across the band take its tint too.
    const QRgb ink = mix(layout_.gridLine, layout_.highlight, BandOpacity);
    const QRect band = bandRect(playStep);
    for (int line = 0; line <= LinesPerPattern; ++line)
        filler.fill(QRect(band.left(), layout_.gridTop + line * layout_.cellHeight, band.width(), 1), ink);
}

void PatternPicture::drawCellLine(RectFiller& filler, int line, StepRange steps, const PatternCells& cells,
                                  int playStep) const
{
    auto lookAt = [&](int step) {
        return lookOf(cells[size_t(line * StepsPerLine + step)]) + (step == playStep ? LitLooks : 0);
    };
    if (tiles_[EmptyLook].isNull()) {
        for (int step = steps.first; step <= steps.last; ++step)
            drawLook(filler, cellRect(line, step), lookAt(step), layout_);
        return;
    }
    std::array<int, StepsPerLine> left;
    std::array<const uchar*, StepsPerLine> tileBits;
    for (int step = steps.first; step <= steps.last; ++step) {
        left[size_t(step)] = filler.pixels(cellRect(line, step).adjusted(-1, 0, 0, 0)).left();
        tileBits[size_t(step)] = tiles_[size_t(lookAt(step))].constBits();
    }
    // Every tile has the same size and layout, and the tiles of a line the same top.
    const QRect& clip = filler.clip();
    const QImage& tile = tiles_[EmptyLook];
    const qsizetype tileStride = tile.bytesPerLine();
    const int tileWidth = tile.width();
    const int top = filler.pixels(cellRect(line, steps.first)).top();
    const int firstRow = std::max(0, clip.top() - top);
    const int lastRow = std::min(tile.height() - 1, clip.bottom() - top);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int step = steps.first; step <= steps.last && filler.keeps(top + row); ++step)
            filler.copyRow(reinterpret_cast<const QRgb*>(tileBits[size_t(step)] + row * tileStride), tileWidth,
                           left[size_t(step)], top + row);
}

void PatternPicture::drawArea(RectFiller& filler, const QRect& area, const PatternCells& cells, int playStep) const
{
    // Every pixel of the area once: around the grid and in the beat gaps, then the lines, the
    // cells (empty or not) and the band over the playing step.
    if (!layout_.usable) {
        filler.fill(area, layout_.background);
        return;
    }
    if (!drawAroundGrid(filler, area)) return;
    drawGrid(filler, layout_, !tiles_[EmptyLook].isNull());
    const StepRange steps = touchedSteps(filler);
    if (playStep >= steps.first && playStep <= steps.last) drawBandLines(filler, playStep);
    // Row by row across each line of cells, so memory is written in order (tile rows are in the
    // cache); at a fractional pixel ratio, without cell pictures, cell by cell. Only the lines
    // and rows inside the clip.
    for (int line = 0; line < LinesPerPattern; ++line)
        if (filler.touches(cellRect(line, steps.first).united(cellRect(line, steps.last))))
            drawCellLine(filler, line, steps, cells, playStep);
}

void PatternPicture::paint(QPainter& painter, const QRect& area, QPoint scroll, const PatternCells& cells, int playStep)
{
    // The area (window coordinates) shows the grid shifted left and up by the scroll.
    const qreal ratio = layout_.ratio;
    const QRect content = area.translated(scroll);
    const QPoint shift(-qRound(scroll.x() * ratio), -qRound(scroll.y() * ratio));
    QPoint origin;
    QImage* target = directPaintTarget(painter, ratio, origin);
    // Where the area's pixels go, and where the grid's pixels land there.
    const QRect pixels = target ? toPixels(area, ratio).translated(origin) & target->rect()
                                : QRect(QPoint(), toPixels(content, ratio).size());
    const QPoint gridOrigin = target ? origin + shift : -toPixels(content, ratio).topLeft();
    if (pixels.isEmpty()) return;
    const bool tiled = !tiles_[EmptyLook].isNull();
    if (target && tiled && pixels.width() >= StreamedWidth) {
        // Each run of equal rows drawn once into the scratch image, then streamed into every
        // row of the run in the backing store.
        const int runs = findRowRuns(pixels, gridOrigin.y());
        if (scratch_.width() != pixels.width() || scratch_.height() < runs)
            scratch_ = QImage(pixels.width(), runs, QImage::Format_ARGB32_Premultiplied);
        RectFiller filler(scratch_, ratio, gridOrigin - QPoint(pixels.left(), 0),
                          QRect(0, pixels.top(), pixels.width(), pixels.height()), runs_);
        drawArea(filler, content, cells, playStep);
        uchar* const bits = target->bits();  // once: see RectFiller
        for (int row = 0; row < pixels.height(); ++row)
            streamRow(
                reinterpret_cast<QRgb*>(bits + qsizetype(pixels.top() + row) * target->bytesPerLine()) + pixels.left(),
                reinterpret_cast<const QRgb*>(scratch_.constScanLine(runs_[size_t(row)])), pixels.width());
        streamingDone();
        return;
    }
    if (target) {
        // The band's strips run down the backing store a row per page; once they are painted
        // into one, it is worth moving to huge pages (a wide repaint does not wait for that:
        // resizing makes a new backing store for every new size).
        if (target->constBits() != hugePagesAsked_ || target->sizeInBytes() != hugePagesAskedBytes_) {
            hugePagesAsked_ = target->constBits();
            hugePagesAskedBytes_ = target->sizeInBytes();
            platform::preferHugePagesSoon(target->bits(), size_t(hugePagesAskedBytes_));
        }
        // Straight into the backing store: its pixels written once, nothing read.
        RectFiller filler(*target, ratio, gridOrigin, pixels);
        drawArea(filler, content, cells, playStep);
        return;
    }
    // Any other device (a grab into a pixmap): drawn apart, then copied.
    if (scratch_.size() != pixels.size()) scratch_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    RectFiller filler(scratch_, ratio, gridOrigin, pixels);
    drawArea(filler, content, cells, playStep);
    scratch_.setDevicePixelRatio(ratio);
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(area), scratch_, QRectF(QRect(QPoint(), pixels.size())));
    painter.setCompositionMode(mode);
}
