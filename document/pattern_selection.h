#pragma once
// Edits of a rectangle of cells of one pattern: cut, copy, paste, delete, shifting by a step,
// and setting, scaling or ramping the velocities. Each edit is one named undo step. A cell
// travels with its groove (probability, ratchet, condition) through cut, copy, paste and shift;
// a cell that is emptied loses it. The velocity edits change filled cells only and leave their
// groove alone. A rectangle is clipped to the pattern's 25 lines and its used steps (Division ×
// BeatsPerMeasure); cells and groove are written through the relaxed atomics the engine reads.

#include <array>
#include <cstdint>

#include "document/document.h"

// Lines line .. line + lines - 1 against steps step .. step + steps - 1.
struct CellRect {
    int line = 0;
    int step = 0;
    int lines = 0;
    int steps = 0;

    bool empty() const { return lines <= 0 || steps <= 0; }
    bool operator==(const CellRect&) const = default;
};

// One cell as the clipboard keeps it: its velocity (0: empty) and its groove bytes.
struct ClipCell {
    uint8_t velocity = 0;
    uint8_t missingChance = 0;
    uint8_t repeat = 0;

    bool operator==(const ClipCell&) const = default;
};

// A copied rectangle of cells, line by line; lines == 0: nothing copied.
struct CellClipboard {
    int lines = 0;
    int steps = 0;
    std::array<ClipCell, PatternBytes> cells{};

    bool empty() const { return lines <= 0 || steps <= 0; }
    const ClipCell& at(int line, int step) const { return cells[size_t(line * steps + step)]; }
};

// The pattern's used steps: Division × BeatsPerMeasure, at most 64.
int usedSteps(const Document& d);
// The part of `cells` inside the pattern's lines and used steps (empty when none is).
CellRect clipToPattern(const Document& d, CellRect cells);

// The cells of the rectangle with their groove; nothing changes.
CellClipboard copyCells(const Document& d, int pattern, CellRect cells);
// Copies the cells, then empties them ("Cut").
CellClipboard cutCells(Document& d, int pattern, CellRect cells);
// Empties the cells and resets their groove ("Delete").
void deleteCells(Document& d, int pattern, CellRect cells);
// Writes the clipboard with its first cell at (line, step), empty cells included ("Paste");
// what would fall below the last line or past the last used step is left out. Returns the
// rectangle written (empty when nothing was).
CellRect pasteCells(Document& d, int pattern, int line, int step, const CellClipboard& clip);

enum class ShiftDirection { Left, Right };
// Moves the cells of the rectangle one step ("Shift Left", "Shift Right"). The column they move
// onto takes the place they leave, so no cell is lost. At the edge of the used steps the
// rectangle cannot move: its cells wrap around inside it instead. Returns where the moved cells
// now are.
CellRect shiftCells(Document& d, int pattern, CellRect cells, ShiftDirection direction);

// Every filled cell := velocity, brought into 1..127 ("Set Velocity").
void setVelocity(Document& d, int pattern, CellRect cells, int velocity);
// Every filled cell := its velocity × percent / 100, rounded, kept in 1..127; percent is
// brought into 1..999 ("Scale Velocity").
void scaleVelocity(Document& d, int pattern, CellRect cells, int percent);
// A crescendo or decrescendo: the filled cells of the rectangle's first step get `from`, those
// of its last step `to`, and the steps between the straight line between them, rounded; both
// ends are brought into 1..127 ("Ramp Velocity").
void rampVelocity(Document& d, int pattern, CellRect cells, int from, int to);
