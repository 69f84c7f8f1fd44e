#pragma once
// How the groove shows in the pattern window, drawn over the cells and into the line names: a
// cell that plays by chance is filled only to its probability's height, a ratchet shows one tick
// per hit, a loop condition a square in its top right corner; a muted line's name is greyed and struck through, a
// soloed one highlighted, and the names of lines a solo silences are greyed; a line with a timing
// offset has an arrow at the right end of its name, pointing right when it plays late, left when early.

#include <QColor>
#include <QRegion>

#include <array>
#include <cstdint>

#include "document/document.h"
#include "document/groove_edit.h"

class QPainter;
class QPalette;
struct GridGeometry;

// The overlay's part of a cell's rectangle (window coordinates) and its colours.
struct CellGrooveMarks {
    QRect wash;         // the part above the probability's height, drawn lighter (empty: none)
    QColor washColour;  // opaque, or laid over the band's lit cell
    std::array<QRect, engine::MaxRatchet> ticks{};  // one per hit of a ratchet (none for one hit)
    int tickCount = 0;
    QRect corner;  // the loop condition's mark in the top right corner (empty: none)
    QColor ink;    // ticks and mark, against the cell's colour
};
// The marks of a filled cell with this groove in `cell`, on a window of face `windowFace`, in
// the playing step's band or not.
CellGrooveMarks cellGrooveMarks(const QRect& cell, uint8_t velocity, int probability, int ratchet,
                                CellCondition condition, QRgb windowFace, bool underBand = false);

// Draws the marks of every filled cell with groove of the pattern inside `area` (window
// coordinates), kept inside the grid's scrolled part of the window; playStep: the band's step.
void paintGrooveMarks(QPainter& painter, const Document& d, int pattern, const GridGeometry& g, const QRect& gridPane,
                      const QRegion& area, QRgb windowFace, int playStep);

struct LineNameLook {
    QColor text;
    QColor fill;          // invalid: the window's face
    bool struck = false;  // muted: a line through the name
};
LineNameLook lineNameLook(const Document& d, int pattern, int line, const QPalette& colours);
// The offset's arrow in the name's row (window coordinates), empty for no offset.
QRegion lineOffsetArrow(const QRect& row, int offsetMs);
