#pragma once
// The pattern window's picture of its grid lines and cells, kept between paints: a paint copies
// pixels from it, and only the cells whose value differs from what it shows are drawn again.
// The playing step's column is drawn over it as it is copied (a band in the highlight colour,
// its cells brighter), so moving the band copies two strips and changes nothing kept.

#include <QColor>
#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

#include "document/document.h"

class QPainter;
class RectFiller;

constexpr int BeatGap = 10;  // pixels between two beats of the grid

// The fill colour of a cell of velocity v (v > 0), on a light or a dark palette.
QColor velocityColor(uint8_t velocity, bool darkPalette = false);
// A palette is dark when its button face is (the pattern window's background).
bool isDarkColour(QRgb face);

// Everything the picture's pixels depend on besides the cells; any change
// redraws it whole. Coordinates are the grid's own, before any scrolling.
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
    QRgb background = 0;  // the window's face: around the grid, in the gaps and in empty cells
    QRgb gridLine = 0;
    QRgb highlight = 0;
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
    // Copies the area (picture coordinates) to the painter with its top-left at `to`, the band
    // of the playing step (-1: none) over it.
    void copyTo(QPainter& painter, const QRect& area, QPoint to, int playStep);
    // The playing band of a step (picture coordinates).
    QRect bandRect(int step) const;

private:
    void drawAll();
    void drawBand(int step);
    void drawCell(RectFiller& filler, int line, int step, bool lit, QPoint origin = {}) const;
    void copyPixels(QPainter& painter, const QImage& from, const QRect& area, QPoint to) const;
    void prepareTiles();
    QRect cellRect(int line, int step) const;
    int stepLeft(int step) const;

    PatternLayout layout_;
    bool valid_ = false;
    PatternCells shown_{};
    QImage image_;
    QImage band_;  // the playing step's column, drawn anew for each paint that shows it
    // The look of an empty cell and of each velocity colour, then the same seven lit by the
    // band, drawn once per layout; empty when the pixel ratio is fractional (a cell's pixels
    // then depend on where it lies).
    std::array<QImage, 14> tiles_;
};
