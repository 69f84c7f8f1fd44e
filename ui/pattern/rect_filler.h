#pragma once
// Rectangles of one colour and rows of cell pictures written straight into a 32-bit image: the
// pattern grid's pixels, each written once and none read.

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

// The device pixels of a rectangle at a pixel ratio.
inline QRect toPixels(const QRect& rect, qreal ratio)
{
    if (ratio == 1.0) return rect;
    const int left = qRound(rect.left() * ratio), top = qRound(rect.top() * ratio);
    return QRect(left, top, qRound((rect.right() + 1) * ratio) - left, qRound((rect.bottom() + 1) * ratio) - top);
}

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
    // Each run of equal rows of the clip written once: device row y goes to image row
    // runs[y - clip.top()] if it starts its run, and nowhere if it repeats the row above.
    RectFiller(QImage& image, qreal ratio, QPoint origin, QRect clip, const std::vector<int>& runs)
        : bits_(image.bits()),
          stride_(image.bytesPerLine()),
          ratio_(ratio),
          origin_(origin),
          clip_(clip & QRect(0, clip.top(), image.width(), clip.height())),
          runs_(&runs)
    {
    }

    // The device pixels of a rectangle, before the clip.
    QRect pixels(const QRect& rect) const { return toPixels(rect, ratio_).translated(origin_); }
    const QRect& clip() const { return clip_; }
    bool touches(const QRect& rect) const { return pixels(rect).intersects(clip_); }
    // Whether device row y is written at all.
    bool keeps(int y) const { return rowAt(y) != nullptr; }

    void fill(const QRect& rect, QRgb colour)
    {
        const QRect target = pixels(rect) & clip_;
        for (int y = target.top(); y <= target.bottom(); ++y)
            if (QRgb* row = rowAt(y)) fillRow(row + target.left(), target.width(), colour);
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
                if (row && y >= target.top() && y <= target.bottom())
                    fillRow(row + target.left(), target.width(), colour);
        }
    }

    // Copies `width` pixels of a tile's row to device pixel row y, from device pixel x on. Straight
    // into an image, it asks for the cache lines of the same pixels a few rows below, which the
    // next copies write: down a column the rows lie a page apart, past the processor's look-ahead.
    void copyRow(const QRgb* source, int width, int x, int y)
    {
        if (y < clip_.top() || y > clip_.bottom()) return;
        const int left = std::max(x, clip_.left());
        const int right = std::min(x + width - 1, clip_.right());
        QRgb* row = rowAt(y);
        if (!row || left > right) return;
        if (!runs_ && y + PrefetchedRows <= clip_.bottom()) {
            const auto* ahead = reinterpret_cast<const char*>(rowAt(y + PrefetchedRows) + left);
            const int bytes = (right - left) * int(sizeof(QRgb));
            for (int line = 0; line < bytes; line += CacheLine) __builtin_prefetch(ahead + line, 1);
            __builtin_prefetch(ahead + bytes, 1);
        }
        std::memcpy(row + left, source + (left - x), size_t(right - left + 1) * sizeof(QRgb));
    }

private:
    static constexpr int CacheLine = 64;
    static constexpr int PrefetchedRows = 12;

    QRgb* rowAt(int y) const
    {
        if (runs_) {
            const size_t index = size_t(y - clip_.top());
            if (index > 0 && (*runs_)[index] == (*runs_)[index - 1]) return nullptr;
            y = (*runs_)[index];
        }
        return reinterpret_cast<QRgb*>(bits_ + qsizetype(y) * stride_);
    }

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
    const std::vector<int>* runs_ = nullptr;
};
