/*
 * Copies and clears groove bytes for a cell, a line, a pattern or the whole block, building the
 * larger operations from per-field and per-cell stores. Indexes are not checked and no undo step
 * is opened here, so both are the caller's task.
 */
#include "document/groove_store.h"

namespace {

using engine::grooveCellIndex;

// Each byte is stored atomically but the pair is not: a reader in between can meet the new missing
// chance with the old repeat.
void storeCell(Document& d, int index, uint8_t missingChance, uint8_t repeat)
{
    storeGroove(d.tables.groove.missingChance[index], missingChance);
    storeGroove(d.tables.groove.repeat[index], repeat);
}

// Both arrays share N, so arrays of different length do not compile.
template <typename T, size_t N>
void storeBytes(T (&to)[N], const T (&from)[N])
{
    for (size_t i = 0; i < N; ++i) storeGroove(to[i], from[i]);
}

// Goes field by field because a plain struct copy would bypass the atomics. Reserved and padding
// bytes are included since patternHasGroove scans them too; a new field must be added here, or
// clearing would leave it behind.
void storeSettings(Document& d, int pattern, const engine::PatternGroove& from)
{
    engine::PatternGroove& to = d.tables.groove.patterns[pattern];
    storeGroove(to.swingAbove, from.swingAbove);
    storeGroove(to.humanizeTimeMs, from.humanizeTimeMs);
    storeGroove(to.humanizeVelocity, from.humanizeVelocity);
    storeGroove(to.reserved, from.reserved);
    storeBytes(to.lineOffsetMs, from.lineOffsetMs);
    storeBytes(to.lineFlags, from.lineFlags);
    storeBytes(to.padding, from.padding);
}

}  // namespace

void resetCellGroove(Document& d, int pattern, int line, int step)
{
    storeCell(d, grooveCellIndex(pattern, line, step), 0, 0);
}

void copyCellGroove(Document& d, int pattern, int fromLine, int fromStep, int toLine, int toStep)
{
    const int from = grooveCellIndex(pattern, fromLine, fromStep);
    storeCell(d, grooveCellIndex(pattern, toLine, toStep), d.tables.groove.missingChance[from],
              d.tables.groove.repeat[from]);
}

void copyLineGroove(Document& d, int pattern, int from, int to)
{
    // Offset and flags live in the pattern's settings, apart from the cells, so they are copied
    // separately.
    engine::PatternGroove& settings = d.tables.groove.patterns[pattern];
    storeGroove(settings.lineOffsetMs[to], settings.lineOffsetMs[from]);
    storeGroove(settings.lineFlags[to], settings.lineFlags[from]);
    for (int step = 0; step < StepsPerLine; ++step) copyCellGroove(d, pattern, from, step, to, step);
}

void clearLineGroove(Document& d, int pattern, int line)
{
    engine::PatternGroove& settings = d.tables.groove.patterns[pattern];
    // The casts are needed: a plain 0 is an int and would not match the field's type.
    storeGroove(settings.lineOffsetMs[line], int8_t(0));
    storeGroove(settings.lineFlags[line], uint8_t(0));
    for (int step = 0; step < StepsPerLine; ++step) resetCellGroove(d, pattern, line, step);
}

// Leaves the seed alone, as it belongs to the whole document.
void clearPatternGroove(Document& d, int pattern)
{
    storeSettings(d, pattern, engine::PatternGroove{});
    const int first = grooveCellIndex(pattern, 0, 0);
    for (int cell = first; cell < first + PatternBytes; ++cell) storeCell(d, cell, 0, 0);
}

// Source and target may be the same pattern of the same block; each byte then equals itself and
// nothing is written.
void copyPatternGroove(Document& d, const engine::GrooveBlock& groove, int from, int to)
{
    storeSettings(d, to, groove.patterns[from]);
    const int source = grooveCellIndex(from, 0, 0);
    const int target = grooveCellIndex(to, 0, 0);
    for (int cell = 0; cell < PatternBytes; ++cell)
        storeCell(d, target + cell, groove.missingChance[source + cell], groove.repeat[source + cell]);
}

void assignGroove(Document& d, const engine::GrooveBlock& groove)
{
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) storeSettings(d, pattern, groove.patterns[pattern]);
    for (int cell = 0; cell < engine::GrooveCells; ++cell)
        storeCell(d, cell, groove.missingChance[cell], groove.repeat[cell]);
    storeGroove(d.tables.groove.seed, groove.seed);
}

void clearAllGroove(Document& d)
{
    // Static, so the zero block is built once and takes no room on the stack.
    static const engine::GrooveBlock none{};
    assignGroove(d, none);
}
