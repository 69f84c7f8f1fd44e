#pragma once
// The pattern window's picture of its grid lines and cells, kept between paints: a paint copies
// pixels from it, and only the cells whose value differs from what it shows are drawn again.

#include <QColor>
#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

#include "document/document.h"

class QPainter;
class RectFiller;

constexpr int BeatGap = 10;  // pixels between two beats of the grid

// The fill colour of a cell of velocity v (v > 0).
QColor velocityColor(uint8_t velocity);

// Everything the picture's pixels depend on besides the cells; any change redraws it whole.
struct PatternLayout {
    QSize pixels;
    qreal ratio = 1.0;
    bool usable = false;  // a grid fits: otherwise the picture is plain background
    int gridTop = 0;
    int cellHeight = 0;
    int gridLeft = 0;
    int cellWidth = 0;
    int division = 0;
    int beats = 0;
    QRgb background = 0;
    QRgb light = 0;
    QRgb shadow = 0;
    QRgb darkShadow = 0;

    bool operator==(const PatternLayout&) const = default;
};

// One pattern's cells, line by line, as the PatternStore holds them.
using PatternCells = std::array<uint8_t, PatternBytes>;

class PatternPicture {
public:
    // Brings the picture up to date with the layout and the cells it must show.
    void refresh(const PatternLayout& layout, const PatternCells& cells);
    // Copies the area (window coordinates) to the painter, the play cursor's column at
    // cursorX (0: none) inverted.
    void copyTo(QPainter& painter, const QRect& area, int cursorX);

private:
    void drawAll(const PatternCells& cells);
    void drawCell(RectFiller& filler, int line, int step, uint8_t velocity) const;
    void prepareTiles();
    QRect cellRect(int line, int step) const;
    void invertCursor(const QRect& column);

    PatternLayout layout_;
    bool valid_ = false;
    PatternCells shown_{};
    QImage image_;
    // The look of an empty cell and of each velocity colour, drawn once per layout; empty when
    // the pixel ratio is fractional (a cell's pixels then depend on where it lies).
    std::array<QImage, 7> tiles_;
};
