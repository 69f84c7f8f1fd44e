/*
 * Creates, clones, blanks, deletes and compacts patterns, edits single lines and steps, and moves
 * notes when the meter changes. An operation opens a DocumentEdit that states the cell range and
 * kinds of change, then writes cells, groove and titles while it is in scope. Patterns in use are
 * packed from index 0, so their count is also the index of the first free one, and a pattern's
 * number is its index plus 1. The rescaling functions open no edit themselves;
 * changeDivisionAndBeats wraps them and stores the new meter afterwards.
 */
#include "document/pattern_operations.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <string>

#include "document/document_edit.h"
#include "document/groove_store.h"
#include "document/session.h"

namespace {

constexpr int AutoFillRetries = 30;  // a note is left out after 1 + 31 draws hit filled cells

void moveTitle(Document& d, int from, int to)
{
    setPatternTitle(d, to, patternTitle(d, from));
    setPatternTitle(d, from, UntitledTitle);
}

// Pattern `from` takes the place of pattern `to`, with its title and groove; `from` is left empty.
void movePattern(Document& d, int from, int to)
{
    // The two indices must differ: `from` is cleared right after the copy, so equal ones would
    // wipe the pattern. Both callers pass a `to` below `from`.
    copyPatternCells(d, from, to);
    clearPatternCells(d, from);
    copyPatternGroove(d, d.tables.groove, from, to);
    clearPatternGroove(d, from);
    moveTitle(d, from, to);
}

// A pattern given up: no notes, no groove, "Untitled".
void freePattern(Document& d, int pattern)
{
    clearPatternCells(d, pattern);
    clearPatternGroove(d, pattern);
    setPatternTitle(d, pattern, UntitledTitle);
}

// Where the cell of step `step` goes when a line of oldLength steps becomes newLength steps
// long; -1 when it falls off the 64 steps (or nothing maps).
int rescaledStep(int step, int newLength, int oldLength)
{
    if (oldLength <= 0) return -1;
    // Multiplying before dividing keeps the fraction until the end: step 3 going from 16 to 12
    // steps gives 36 / 16 = 2, while 3 / 16 first would give 0.
    const int position = step * newLength / oldLength;
    return position >= 0 && position < StepsPerLine ? position : -1;
}

int patternLength(const Document& d)
{
    return std::min(int(d.values.Division) * int(d.values.BeatsPerMeasure), StepsPerLine);
}

}  // namespace

RandomSource timeSeededRandomSource()
{
    // The lambda is mutable because a draw advances the engine it holds. Two sources made within
    // the same second give the same draws.
    return [engine = std::minstd_rand(uint32_t(std::time(nullptr)))]() mutable { return uint32_t(engine()); };
}

int createNewPattern(Document& d)
{
    const int number = d.session.NextPatternNumber;
    if (patternsInUse(d) >= MaxPatterns || number < 1 || number > MaxPatterns) return 0;
    DocumentEdit edit(d, CellScope::none(), PatternCountChanged, ModifiedRule::Keep);
    edit.setName("New Pattern");
    d.session.NextPatternNumber = number + 1;
    setPatternsInUse(d, patternsInUse(d) + 1);
    setCurrentPattern(d, number - 1);
    return number;
}

std::string cloneTitle(int number)
{
    // A title holds 19 characters: numbers of two or three digits shorten the words, never the number.
    const std::string full = "Clone of pattern #" + std::to_string(number);
    return full.size() < TitleSize ? full : "Clone of patt. #" + std::to_string(number);
}

int ClonePattern(Document& d, int number)
{
    const int used = patternsInUse(d);
    if (used >= MaxPatterns || number < 1 || number > used) return 0;
    DocumentEdit edit(d, CellScope::pattern(used), TitlesChanged | GrooveChanged);
    edit.setName("Clone Pattern");
    copyPatternCells(d, number - 1, used);
    copyPatternGroove(d, d.tables.groove, number - 1, used);
    setPatternTitle(d, used, cloneTitle(number));
    return 1;
}

void BlankPattern(Document& d, int pattern)
{
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName("Blank Pattern");
    clearPatternCells(d, pattern);
    clearPatternGroove(d, pattern);
}

void ClearBeat(Document& d, int pattern, int step)
{
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName("Clear Beat");
    for (int line = 0; line < LinesPerPattern; ++line) {
        setCellAt(d, pattern, line, step, 0);
        // Groove is kept apart from the cells, so without this a note entered here later would
        // inherit the old one.
        resetCellGroove(d, pattern, line, step);
    }
}

void ClearLine(Document& d, int pattern, int line)
{
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName("Clear Line");
    for (int step = 0; step < StepsPerLine; ++step) {
        setCellAt(d, pattern, line, step, 0);
        resetCellGroove(d, pattern, line, step);
    }
}

int AutoFill(Document& d, int pattern, int line, int percent, const RandomSource& random)
{
    DocumentEdit edit(d, CellScope::pattern(pattern), CellsOnly);
    edit.setName("Auto Generator");
    const int length = patternLength(d);
    // The result is cut to a whole number: 10 percent of 16 steps is 1 note. 200 percent asks for
    // 32, more than the line holds, and the surplus ends in the last branch below.
    const int count = std::clamp(percent, 0, 999) * length / 100;
    const auto velocity = uint8_t(d.session.Loudness & 0xFF);
    int set = 0;
    int retries = 0;
    for (int j = 0; j < count;) {
        const int step = length > 0 ? int(random() % uint32_t(length)) : 0;
        if (cellAt(d, pattern, line, step) == 0) {
            setCellAt(d, pattern, line, step, velocity);
            ++set;
            retries = 0;
            ++j;
        } else if (retries <= AutoFillRetries) {
            ++retries;
        } else {
            // Giving up still counts the note as handled, so the loop ends on a full line too; the
            // result is then below `count`.
            retries = 0;
            ++j;
        }
    }
    return set;
}

void CopyLine(Document& d, int pattern, int from, int to)
{
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName("Copy Line");
    for (int step = 0; step < StepsPerLine; ++step) setCellAt(d, pattern, to, step, cellAt(d, pattern, from, step));
    copyLineGroove(d, pattern, from, to);
}

void MoveLine(Document& d, int pattern, int from, int to)
{
    DocumentEdit edit(d, CellScope::pattern(pattern), GrooveChanged);
    edit.setName("Move Line");
    // The edit opened above is still in scope when CopyLine opens its own, so it encloses both the
    // copy and the clearing.
    CopyLine(d, pattern, from, to);
    if (from == to) return;
    for (int step = 0; step < StepsPerLine; ++step) setCellAt(d, pattern, from, step, 0);
    clearLineGroove(d, pattern, from);
}

void PurgeEmptyPatterns(Document& d)
{
    DocumentEdit edit(d, CellScope::allPatterns(), TitlesChanged | PatternCountChanged | GrooveChanged);
    edit.setName("Purge Empty Patterns");
    const int used = std::clamp(patternsInUse(d), 0, MaxPatterns);
    int kept = 0;
    for (int pattern = 0; pattern < used; ++pattern) {
        if (PatternIsEmpty(d, pattern)) continue;
        // `kept` cannot pass `pattern`, so the target is an empty pattern already examined or one
        // that an earlier move vacated. With 1 and 3 of 0..4 empty, 2 moves to 1 and 4 to 2,
        // leaving 3 in use and 4 as the next number.
        if (pattern != kept) movePattern(d, pattern, kept);
        ++kept;
    }
    // The tail also holds empty patterns that nothing was moved onto; these may still carry a
    // title.
    for (int pattern = kept; pattern < used; ++pattern) freePattern(d, pattern);
    setPatternsInUse(d, kept);
    d.session.NextPatternNumber = kept + 1;
}

int DeletePattern(Document& d, int pattern)
{
    const int used = std::min(patternsInUse(d), MaxPatterns);
    if (pattern < 0 || pattern >= used) return 0;
    DocumentEdit edit(d, CellScope{pattern, used - 1}, TitlesChanged | PatternCountChanged | GrooveChanged);
    edit.setName("Delete Pattern");
    // Ascending order matters: a move may overwrite only the deleted pattern or one that has just
    // moved down itself. Deleting index 1 of 5 moves 2, 3 and 4 down and frees 4; for the last
    // pattern the loop does nothing and freePattern does the work.
    for (int above = pattern + 1; above < used; ++above) movePattern(d, above, above - 1);
    freePattern(d, used - 1);
    setPatternsInUse(d, used - 1);
    d.session.NextPatternNumber = used;
    return 1;
}

void renamePattern(Document& d, int pattern, std::string_view title)
{
    DocumentEdit edit(d, CellScope::none(), TitlesChanged);
    edit.setName("Rename Pattern");
    setPatternTitle(d, pattern, title);
}

void rescaleSteps(const uint8_t (&in)[StepsPerLine], uint8_t (&out)[StepsPerLine], int newLength, int oldLength)
{
    // `in` and `out` must be separate arrays, as this wipes `out` before `in` is read.
    std::fill(std::begin(out), std::end(out), uint8_t(0));
    for (int step = 0; step < StepsPerLine; ++step) {
        const int position = rescaledStep(step, newLength, oldLength);
        // Empty steps are not written, so they cannot erase a note that landed earlier: from 16 to
        // 8 steps, 2 and 3 both go to 1, and 3 wins only if it holds a note.
        if (in[step] != 0 && position >= 0) out[position] = in[step];
    }
}

void rescaleLine(Document& d, int pattern, int line, int newLength, int oldLength)
{
    // A cell's groove goes where its note goes; a step no note lands on plays as written.
    struct Cell {
        uint8_t velocity = 0;
        uint8_t missingChance = 0;
        uint8_t repeat = 0;
    };
    // The result is built aside because a target may be a step not yet read: doubling the length
    // sends step 1 to 2 before step 2 is looked at.
    Cell out[StepsPerLine];
    for (int step = 0; step < StepsPerLine; ++step) {
        const uint8_t velocity = cellAt(d, pattern, line, step);
        const int position = rescaledStep(step, newLength, oldLength);
        if (velocity == 0 || position < 0) continue;
        const int cell = engine::grooveCellIndex(pattern, line, step);
        out[position] = {velocity, d.tables.groove.missingChance[cell], d.tables.groove.repeat[cell]};
    }
    for (int step = 0; step < StepsPerLine; ++step) {
        const int cell = engine::grooveCellIndex(pattern, line, step);
        setCellAt(d, pattern, line, step, out[step].velocity);
        storeGroove(d.tables.groove.missingChance[cell], out[step].missingChance);
        storeGroove(d.tables.groove.repeat[cell], out[step].repeat);
    }
}

void RescalePatterns(Document& d, int newBeats, int newDivision)
{
    const int oldLength = int(d.values.Division) * int(d.values.BeatsPerMeasure);
    const int newLength = newDivision * newBeats;
    const int used = std::clamp(patternsInUse(d), 0, MaxPatterns);
    for (int pattern = 0; pattern < used; ++pattern)
        for (int line = 0; line < LinesPerPattern; ++line) rescaleLine(d, pattern, line, newLength, oldLength);
}

int changeDivisionAndBeats(Document& d, int newDivision, int newBeats)
{
    if (!isValidDivision(newDivision) || !isValidBeatsPerMeasure(newBeats)) return 0;
    DocumentEdit edit(d, CellScope::allPatterns(), MeterChanged | GrooveChanged);
    edit.setName("Div/Beat");
    // Must run before the assignments: it takes the old length from d.values, and with the new
    // values there both lengths would be equal and no note would move.
    RescalePatterns(d, newBeats, newDivision);
    d.values.Division = uint16_t(newDivision);
    d.values.BeatsPerMeasure = uint16_t(newBeats);
    return 1;
}
