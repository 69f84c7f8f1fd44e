/*
 * Reads and edits the groove bytes in the document's tables. Reads give the neutral value for a
 * pattern, line or cell outside the limits, and edits ignore such a position. An edit brings its
 * value into range, turns it into the stored form, where zero means no groove, and goes through
 * one helper that opens a named DocumentEdit and stores the byte. The seed takes a similar path of
 * its own, since it belongs to no pattern. Ratchet and condition share one byte, so changing one
 * reads the other back first.
 */
#include "document/groove_edit.h"

#include <algorithm>
#include <random>

#include "document/document_edit.h"
#include "document/groove_store.h"

namespace {

using engine::GrooveBlock;
using engine::PatternGroove;

bool validPattern(int pattern) { return pattern >= 0 && pattern < MaxPatterns; }
bool validLine(int pattern, int line) { return validPattern(pattern) && line >= 0 && line < LinesPerPattern; }
bool validCell(int pattern, int line, int step) { return validLine(pattern, line) && step >= 0 && step < StepsPerLine; }

// Does not check the pattern; callers validate it first.
const PatternGroove& settingsOf(const Document& d, int pattern) { return d.tables.groove.patterns[pattern]; }

// Writes one groove byte of pattern `pattern` as one named undo step; nothing when it keeps its value.
template <typename T>
void editGrooveByte(Document& d, int pattern, T& field, T value, const char* name)
{
    // Returning before the DocumentEdit is made keeps a setting that changes nothing from leaving
    // an undo step. Field and value must have the same type T, hence the casts at the callers.
    if (field == value) return;
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName(name);
    storeGroove(field, value);
}

uint8_t& settingsFlags(Document& d, int pattern, int line) { return d.tables.groove.patterns[pattern].lineFlags[line]; }

// Changes one bit and keeps the other, so a line can be muted and soloed at once.
void setLineFlag(Document& d, int pattern, int line, uint8_t flag, bool on, const char* name)
{
    if (!validLine(pattern, line)) return;
    uint8_t& flags = settingsFlags(d, pattern, line);
    editGrooveByte(d, pattern, flags, uint8_t(on ? flags | flag : flags & ~flag), name);
}

// Writes ratchet and condition together. The caller passes the current value of the half it does
// not change, or that half would be lost.
void setRepeat(Document& d, int pattern, int line, int step, int ratchet, CellCondition condition, const char* name)
{
    uint8_t& repeat = d.tables.groove.repeat[engine::grooveCellIndex(pattern, line, step)];
    editGrooveByte(d, pattern, repeat, engine::packRepeat(ratchet, condition.loop, condition.everyLoops), name);
}

}  // namespace

int patternSwing(const Document& d, int pattern)
{
    // The byte holds the tenths above straight: 120 stored reads as 620, or 62 percent.
    return validPattern(pattern) ? engine::StraightSwing + settingsOf(d, pattern).swingAbove : engine::StraightSwing;
}
int humanizeTimeMs(const Document& d, int pattern)
{
    return validPattern(pattern) ? settingsOf(d, pattern).humanizeTimeMs : 0;
}
int humanizeVelocity(const Document& d, int pattern)
{
    return validPattern(pattern) ? settingsOf(d, pattern).humanizeVelocity : 0;
}
int lineOffsetMs(const Document& d, int pattern, int line)
{
    return validLine(pattern, line) ? settingsOf(d, pattern).lineOffsetMs[line] : 0;
}
bool lineMuted(const Document& d, int pattern, int line)
{
    return validLine(pattern, line) && (settingsOf(d, pattern).lineFlags[line] & engine::LineMuted) != 0;
}
bool lineSoloed(const Document& d, int pattern, int line)
{
    return validLine(pattern, line) && (settingsOf(d, pattern).lineFlags[line] & engine::LineSoloed) != 0;
}
int cellProbability(const Document& d, int pattern, int line, int step)
{
    if (!validCell(pattern, line, step)) return 100;
    // The stored byte is the chance of not playing, so zeroed data means 100 percent. The cap at
    // 99 keeps the result at 1 or more even for a larger byte.
    return 100 - std::min<int>(d.tables.groove.missingChance[engine::grooveCellIndex(pattern, line, step)], 99);
}
int cellRatchet(const Document& d, int pattern, int line, int step)
{
    if (!validCell(pattern, line, step)) return 1;
    return engine::ratchetOf(d.tables.groove.repeat[engine::grooveCellIndex(pattern, line, step)]);
}
CellCondition cellCondition(const Document& d, int pattern, int line, int step)
{
    if (!validCell(pattern, line, step)) return {};
    const uint8_t repeat = d.tables.groove.repeat[engine::grooveCellIndex(pattern, line, step)];
    return {engine::conditionLoop(repeat), engine::conditionEvery(repeat)};
}
uint32_t grooveSeed(const Document& d) { return d.tables.groove.seed; }

// Looks at the settings' raw bytes first, then at the pattern's stretch of both cell arrays. A
// muted line alone counts as groove, the seed does not.
bool patternHasGroove(const Document& d, int pattern)
{
    if (!validPattern(pattern)) return false;
    const auto* settings = reinterpret_cast<const uint8_t*>(&settingsOf(d, pattern));
    if (std::any_of(settings, settings + sizeof(PatternGroove), [](uint8_t byte) { return byte != 0; })) return true;
    // Relies on the cells of one pattern lying side by side, PatternBytes of them from its first
    // cell.
    const int first = engine::grooveCellIndex(pattern, 0, 0);
    const int end = first + PatternBytes;
    const GrooveBlock& groove = d.tables.groove;
    const auto filled = [](uint8_t byte) { return byte != 0; };
    return std::any_of(groove.missingChance + first, groove.missingChance + end, filled) ||
           std::any_of(groove.repeat + first, groove.repeat + end, filled);
}

bool documentHasGroove(const Document& d)
{
    for (int pattern = 0; pattern < MaxPatterns; ++pattern)
        if (patternHasGroove(d, pattern)) return true;
    return false;
}

void setPatternSwing(Document& d, int pattern, int tenthsOfPercent)
{
    if (!validPattern(pattern)) return;
    // Clamped before the subtraction, so the result cannot go below zero: 400 becomes 500 and
    // stores 0, 580 stores 80.
    const int swing = std::clamp(tenthsOfPercent, engine::StraightSwing, engine::MaxSwing);
    editGrooveByte(d, pattern, d.tables.groove.patterns[pattern].swingAbove, uint8_t(swing - engine::StraightSwing),
                   "Swing");
}

void setHumanizeTime(Document& d, int pattern, int ms)
{
    if (!validPattern(pattern)) return;
    editGrooveByte(d, pattern, d.tables.groove.patterns[pattern].humanizeTimeMs,
                   uint8_t(std::clamp(ms, 0, engine::MaxHumanizeTimeMs)), "Humanize Time");
}

void setHumanizeVelocity(Document& d, int pattern, int spread)
{
    if (!validPattern(pattern)) return;
    editGrooveByte(d, pattern, d.tables.groove.patterns[pattern].humanizeVelocity,
                   uint8_t(std::clamp(spread, 0, engine::MaxHumanizeVelocity)), "Humanize Velocity");
}

void setLineOffset(Document& d, int pattern, int line, int ms)
{
    if (!validLine(pattern, line)) return;
    editGrooveByte(d, pattern, d.tables.groove.patterns[pattern].lineOffsetMs[line],
                   int8_t(std::clamp(ms, -engine::MaxLineOffsetMs, engine::MaxLineOffsetMs)), "Line Offset");
}

void setLineMuted(Document& d, int pattern, int line, bool muted)
{
    setLineFlag(d, pattern, line, engine::LineMuted, muted, "Mute Line");
}

void setLineSoloed(Document& d, int pattern, int line, bool soloed)
{
    setLineFlag(d, pattern, line, engine::LineSoloed, soloed, "Solo Line");
}

// Stores the complement: 30 percent becomes 70, 100 becomes 0. A request for 0 is raised to 1 and
// stores 99, the highest value the file reader accepts.
void setCellProbability(Document& d, int pattern, int line, int step, int percent)
{
    if (!validCell(pattern, line, step)) return;
    editGrooveByte(d, pattern, d.tables.groove.missingChance[engine::grooveCellIndex(pattern, line, step)],
                   uint8_t(100 - std::clamp(percent, 1, 100)), "Probability");
}

// The cell's condition is read back and packed again with the new hit count, so it survives the
// change.
void setCellRatchet(Document& d, int pattern, int line, int step, int hits)
{
    if (!validCell(pattern, line, step)) return;
    setRepeat(d, pattern, line, step, std::clamp(hits, 1, engine::MaxRatchet), cellCondition(d, pattern, line, step),
              "Ratchet");
}

// An impossible condition is refused, not clamped: loop 3 of 2 changes nothing. The file reader
// rejects a block with such a cell, so storing one would make the saved groove unreadable.
void setCellCondition(Document& d, int pattern, int line, int step, CellCondition condition)
{
    if (!validCell(pattern, line, step)) return;
    if (condition.everyLoops < 1 || condition.everyLoops > engine::MaxConditionLoops || condition.loop < 1 ||
        condition.loop > condition.everyLoops)
        return;
    setRepeat(d, pattern, line, step, cellRatchet(d, pattern, line, step), condition, "Condition");
}

void setGrooveSeed(Document& d, uint32_t seed)
{
    // Same rule as in editGrooveByte: the current seed again makes no undo step.
    if (d.tables.groove.seed == seed) return;
    DocumentEdit edit(d, CellScope::none(), GrooveChanged);
    edit.setName("New Variation");
    storeGroove(d.tables.groove.seed, seed);
}

void newGrooveVariation(Document& d)
{
    std::random_device device;
    uint32_t seed = device();
    // Without this an equal draw would make setGrooveSeed return with nothing changed. At the
    // largest value the addition wraps to 0, which still differs.
    if (seed == d.tables.groove.seed) ++seed;
    setGrooveSeed(d, seed);
}
