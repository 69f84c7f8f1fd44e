#pragma once
// The pattern window's grid lines and cells, drawn into the window's backing store for the area
// a paint asks for from cell pictures drawn once per layout: every pixel written once and none
// read, a wide area's rows streamed past the cache once per run of equal rows. The playing
// step's column gets a band in the highlight colour, its cells drawn brighter, so moving it
// paints two strips.

#include <QColor>
#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <vector>

#include "document/document.h"

class QPainter;
class RectFiller;

constexpr int BeatGap = 10;  // pixels between two beats of the grid
// A cell at least this many pixels each way is raised by an edge two pixels wide; a smaller one
// shows its colour only.
constexpr int SmallestBevelledCell = 10;
constexpr int CellEdgeWidth = 2;

// The fill colour of a cell of velocity v (v > 0), on a light or a dark palette.
QColor velocityColor(uint8_t velocity, bool darkPalette = false);
// A palette is dark when its button face is (the pattern window's background).
bool isDarkColour(QRgb face);
// The colour of an empty cell on a window of that face.
QRgb cellFace(QRgb windowFace);

// The image a painter draws into, when it is one whose pixels can be written directly: 32 bits,
// not shared, drawn at pixel ratio `ratio` without rotation, with the device pixel of the
// painter's origin. Else nullptr.
QImage* directPaintTarget(QPainter& painter, qreal ratio, QPoint& origin);

// Everything the grid's pixels depend on besides the cells; a change redraws the cell pictures.
// Coordinates are the grid's own, before any scrolling.
struct PatternLayout {
    qreal ratio = 1.0;
    bool usable = false;  // a grid fits: otherwise the picture is plain background
    int gridTop = 0;
    int cellHeight = 0;
    int gridLeft = 0;
    int cellWidth = 0;
    int division = 0;
    int beats = 0;
    QRgb background = 0;  // the window's face: around the grid and in the gaps (empty cells: cellFace)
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
    void setLayout(const PatternLayout& layout);
    // Paints the area (window coordinates) of a grid scrolled left by scroll.x() and up by
    // scroll.y(), with the band of the playing step (-1: none).
    void paint(QPainter& painter, const QRect& area, QPoint scroll, const PatternCells& cells, int playStep);
    // The playing band of a step (grid coordinates).
    QRect bandRect(int step) const;

private:
    struct StepRange {
        int first;
        int last;  // below first: no step
    };
    void drawArea(RectFiller& filler, const QRect& area, const PatternCells& cells, int playStep) const;
    // The background around the grid and in its beat gaps; false when the area misses the grid.
    bool drawAroundGrid(RectFiller& filler, const QRect& area) const;
    // The steps whose pictures reach into the filler's clip.
    StepRange touchedSteps(const RectFiller& filler) const;
    void drawBandLines(RectFiller& filler, int playStep) const;
    // One line's cells of the steps, row by row from the cell pictures, or cell by cell without them.
    void drawCellLine(RectFiller& filler, int line, StepRange steps, const PatternCells& cells, int playStep) const;
    void prepareTiles();
    // Numbers each device row of `pixels` by its run of equal rows (in runs_); the count of runs.
    int findRowRuns(const QRect& pixels, int originY);
    QRect cellRect(int line, int step) const;
    int stepLeft(int step) const;

    PatternLayout layout_;
    bool valid_ = false;
    // The look of an empty cell and of each velocity colour, then the same seven lit by the
    // band, drawn once per layout; empty when the pixel ratio is fractional (a cell's pixels
    // then depend on where it lies).
    std::array<QImage, 14> tiles_;
    std::vector<bool> tileRowRepeats_;  // per tile row: every tile's row equals the one above
    std::vector<int> runs_;
    QImage scratch_;  // a wide area's runs of equal rows, once each; all of it for other devices
    // The backing store last asked to be moved to huge pages (its first address and size).
    const uchar* hugePagesAsked_ = nullptr;
    qsizetype hugePagesAskedBytes_ = 0;
};
