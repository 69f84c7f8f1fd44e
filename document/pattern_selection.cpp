/*
 * Works on rectangles of cells in one pattern, carrying velocity and groove bytes together as
 * ClipCell values. An edit first clips its rectangle with clipToPattern and returns before opening
 * a DocumentEdit if the pattern is invalid or nothing is left, so callers may pass rectangles that
 * overhang. Whole-cell edits go through readCell and writeCell; the velocity edits share
 * changeVelocities, which asks a callback for the new value of a filled cell. cutCells is
 * copyCells followed by deleteCells under one enclosing edit.
 */
#include "document/pattern_selection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

#include "document/document_edit.h"

namespace {

constexpr int MinVelocity = 1;
constexpr int MaxVelocity = 127;
constexpr int MaxScalePercent = 999;

bool validPattern(int pattern) { return pattern >= 0 && pattern < MaxPatterns; }

uint8_t loadShared(const uint8_t& byte)
{
    // The cast only satisfies atomic_ref; the byte is not written. Relaxed order makes one byte
    // whole but gives no order between a cell's velocity and its groove bytes.
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(byte)).load(std::memory_order_relaxed);
}

void storeShared(uint8_t& byte, uint8_t value)
{
    std::atomic_ref<uint8_t> shared(byte);
    if (shared.load(std::memory_order_relaxed) != value) shared.store(value, std::memory_order_relaxed);
}

ClipCell readCell(const Document& d, int pattern, int line, int step)
{
    const int index = engine::grooveCellIndex(pattern, line, step);
    return {cellAt(d, pattern, line, step), loadShared(d.tables.groove.missingChance[index]),
            loadShared(d.tables.groove.repeat[index])};
}

void writeCell(Document& d, int pattern, int line, int step, ClipCell cell)
{
    const int index = engine::grooveCellIndex(pattern, line, step);
    setCellAt(d, pattern, line, step, cell.velocity);
    storeShared(d.tables.groove.missingChance[index], cell.missingChance);
    storeShared(d.tables.groove.repeat[index], cell.repeat);
}

// Every filled cell of the rectangle := what `velocityAt` gives for its velocity and its column
// (0 for the rectangle's first step), as one undo step.
void changeVelocities(Document& d, int pattern, CellRect cells, const char* name,
                      const std::function<int(int velocity, int column)>& velocityAt)
{
    cells = clipToPattern(d, cells);
    if (!validPattern(pattern) || cells.empty()) return;
    DocumentEdit edit(d, CellScope::pattern(pattern), CellsOnly);
    edit.setName(name);
    for (int line = cells.line; line < cells.line + cells.lines; ++line)
        for (int column = 0; column < cells.steps; ++column) {
            const int step = cells.step + column;
            // Empty cells stay empty, and the lower bound of 1 keeps a filled cell from turning
            // into 0, which means empty.
            if (const uint8_t now = cellAt(d, pattern, line, step); now != 0)
                setCellAt(d, pattern, line, step,
                          uint8_t(std::clamp(velocityAt(now, column), MinVelocity, MaxVelocity)));
        }
}

}  // namespace

int usedSteps(const Document& d)
{
    return std::clamp(int(d.values.Division) * int(d.values.BeatsPerMeasure), 0, StepsPerLine);
}

CellRect clipToPattern(const Document& d, CellRect cells)
{
    const int firstLine = std::max(cells.line, 0);
    const int firstStep = std::max(cells.step, 0);
    // The end is taken from the unclipped start, so 5 lines from line -2 become 0..2, not 0..4; a
    // negative size counts as 0.
    const int endLine = std::min(cells.line + std::max(cells.lines, 0), LinesPerPattern);
    const int endStep = std::min(cells.step + std::max(cells.steps, 0), usedSteps(d));
    if (endLine <= firstLine || endStep <= firstStep) return {};
    return {firstLine, firstStep, endLine - firstLine, endStep - firstStep};
}

CellClipboard copyCells(const Document& d, int pattern, CellRect cells)
{
    CellClipboard clip;
    cells = clipToPattern(d, cells);
    if (!validPattern(pattern) || cells.empty()) return clip;
    clip.lines = cells.lines;
    clip.steps = cells.steps;
    for (int line = 0; line < cells.lines; ++line)
        for (int step = 0; step < cells.steps; ++step)
            clip.cells[size_t(line * cells.steps + step)] = readCell(d, pattern, cells.line + line, cells.step + step);
    return clip;
}

CellClipboard cutCells(Document& d, int pattern, CellRect cells)
{
    CellClipboard clip = copyCells(d, pattern, cells);
    // Empty here means the rectangle was clipped away; cells without notes still make a clip, and
    // cutting them resets their groove.
    if (clip.empty()) return clip;
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName("Cut");
    deleteCells(d, pattern, cells);
    return clip;
}

void deleteCells(Document& d, int pattern, CellRect cells)
{
    cells = clipToPattern(d, cells);
    if (!validPattern(pattern) || cells.empty()) return;
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName("Delete");
    for (int line = cells.line; line < cells.line + cells.lines; ++line)
        for (int step = cells.step; step < cells.step + cells.steps; ++step) writeCell(d, pattern, line, step, {});
}

CellRect pasteCells(Document& d, int pattern, int line, int step, const CellClipboard& clip)
{
    const CellRect target = clipToPattern(d, {line, step, clip.lines, clip.steps});
    // A first cell outside the pattern pastes nothing, rather than a shifted part of the clipboard.
    if (!validPattern(pattern) || clip.empty() || target.empty() || target.line != line || target.step != step)
        return {};
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName("Paste");
    // The target may be narrower than the clipboard, but at() steps by the clipboard's own width:
    // 4 columns pasted at step 14 of 16 put down the first 2 of each line.
    for (int l = 0; l < target.lines; ++l)
        for (int s = 0; s < target.steps; ++s) writeCell(d, pattern, line + l, step + s, clip.at(l, s));
    return target;
}

CellRect shiftCells(Document& d, int pattern, CellRect cells, ShiftDirection direction)
{
    cells = clipToPattern(d, cells);
    if (!validPattern(pattern) || cells.empty()) return {};
    const bool right = direction == ShiftDirection::Right;
    const int last = cells.step + cells.steps - 1;
    // The columns that turn round: the rectangle and the column it moves onto, or at the edge
    // the rectangle alone.
    const bool moves = right ? last + 1 < usedSteps(d) : cells.step > 0;
    // Going left, the run starts at the column in front. For steps 4..6 moving left, columns 3, 4,
    // 5, 6 are read and written back as 4, 5, 6, 3; moving right, 4, 5, 6, 7 become 7, 4, 5, 6.
    const int first = moves && !right ? cells.step - 1 : cells.step;
    const int count = cells.steps + (moves ? 1 : 0);
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName(right ? "Shift Right" : "Shift Left");
    std::vector<ClipCell> row(static_cast<size_t>(count));
    for (int line = cells.line; line < cells.line + cells.lines; ++line) {
        for (int i = 0; i < count; ++i) row[size_t(i)] = readCell(d, pattern, line, first + i);
        if (right)
            std::rotate(row.rbegin(), row.rbegin() + 1, row.rend());
        else
            std::rotate(row.begin(), row.begin() + 1, row.end());
        for (int i = 0; i < count; ++i) writeCell(d, pattern, line, first + i, row[size_t(i)]);
    }
    // At the edge the rectangle stays where it is, since only its contents turned.
    if (moves) cells.step += right ? 1 : -1;
    return cells;
}

void setVelocity(Document& d, int pattern, CellRect cells, int velocity)
{
    changeVelocities(d, pattern, cells, "Set Velocity", [velocity](int, int) { return velocity; });
}

void scaleVelocity(Document& d, int pattern, CellRect cells, int percent)
{
    percent = std::clamp(percent, 1, MaxScalePercent);
    // Adding 50 rounds to the nearest: 45 at 50 percent gives 2300 / 100 = 23. Velocity 1 at 10
    // percent gives 0 and is raised to 1 by changeVelocities.
    changeVelocities(d, pattern, cells, "Scale Velocity",
                     [percent](int velocity, int) { return (velocity * percent + 50) / 100; });
}

void rampVelocity(Document& d, int pattern, CellRect cells, int from, int to)
{
    // Bringing the ends into range first keeps the ramp straight: a ramp up to 200 reaches 127 on
    // the last step instead of flattening out midway.
    from = std::clamp(from, MinVelocity, MaxVelocity);
    to = std::clamp(to, MinVelocity, MaxVelocity);
    // The width is that of the clipped rectangle, the one changeVelocities counts columns in. From
    // 20 to 100 over 5 steps, span is 4 and column 1 gets 20 + 80 / 4 = 40; a single step has span
    // 0 and gets `from`.
    const int span = clipToPattern(d, cells).steps - 1;
    changeVelocities(d, pattern, cells, "Ramp Velocity", [from, to, span](int, int column) {
        return span <= 0 ? from : int(std::lround(from + double(to - from) * column / span));
    });
}
