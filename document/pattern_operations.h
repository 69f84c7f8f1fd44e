#pragma once

#include <string>
// Operations on whole patterns, lines and steps. They change the PatternStore, the titles and
// the pattern counters only; opening, closing and redrawing pattern windows is the caller's, as
// is OpenPatternWindows. Cells are written through setCellAt, since the engine may be playing.

#include <cstdint>
#include <functional>
#include <string_view>

#include "document/document.h"

// A source of non-negative random numbers for AutoFill.
using RandomSource = std::function<uint32_t()>;

// A source seeded from the current time in seconds, as each fill of the program uses.
RandomSource timeSeededRandomSource();

// Counts a new pattern in: returns its number n (1-based, pattern n - 1), with NextPatternNumber
// n + 1, PatternsInUse one more and CurrentPattern n - 1. The caller opens the window of n.
// Returns 0 with nothing changed when 100 patterns are in use (the caller warns with
// WarningPatternLimit). Modified is not changed.
int createNewPattern(Document& d);

// Copies pattern `number` (1-based), notes and groove, into the first free pattern
// (PatternsInUse) and titles it
// cloneTitle(number); sets Modified. The caller then
// counts the clone in with createNewPattern (command 30). Returns 0 with nothing changed when
// 100 patterns are in use (WarningPatternLimit for the caller) or `number` names no pattern in use.
int ClonePattern(Document& d, int number);
// "Clone of pattern #" and the number, shortened to fit a title.
std::string cloneTitle(int number);

// Empties all cells of the pattern and takes away all its groove; sets Modified.
void BlankPattern(Document& d, int pattern);
// Empties step `step` of all 25 lines of the pattern, and those cells play as written again
// (probability 100 %, one hit, every loop); sets Modified.
void ClearBeat(Document& d, int pattern, int step);
// Empties all 64 cells of one line, and they play as written again; the line keeps its offset,
// mute and solo. Sets Modified.
void ClearLine(Document& d, int pattern, int line);

// Sets about percent × L / 100 empty cells of the line to the low byte of Loudness, at random
// steps below L = Division × BeatsPerMeasure; each note gets at most 32 draws and existing notes
// are kept. Returns the number of cells set; sets Modified.
int AutoFill(Document& d, int pattern, int line, int percent, const RandomSource& random);

// Copies line `from` over line `to`: its cells with their groove, its offset, mute and solo.
// Sets Modified.
void CopyLine(Document& d, int pattern, int from, int to);
// Copies line `from` over line `to` and empties `from` (its groove too); a line moved onto
// itself keeps its notes. Sets Modified.
void MoveLine(Document& d, int pattern, int from, int to);

// The document part of command 505. The caller closes all pattern windows before and opens the
// window of pattern 1 after. Moves every pattern with notes down over the empty ones below it,
// keeping order, titles and groove; PatternsInUse counts what is left, NextPatternNumber follows,
// the freed patterns are empty, without groove and "Untitled", Modified is set. The SongVector is not changed.
void PurgeEmptyPatterns(Document& d);

// The document part of Delete Pattern: patterns above `pattern` move down one place with their
// titles and groove, the last one is emptied, loses its groove and is "Untitled", PatternsInUse and NextPatternNumber
// decrease by 1, Modified is set. The caller closes the pattern's window and moves the window slots. Returns 0 and
// changes nothing when `pattern` is not in use.
int DeletePattern(Document& d, int pattern);

// The title of the pattern := `title`, cut to 19 characters; sets Modified.
void renamePattern(Document& d, int pattern, std::string_view title);

// Maps the 64 cells of `in` onto `out`: the cell of step k goes to k × newLength / oldLength
// (remainder dropped), ascending steps, a later step wins, positions of 64 or more are dropped.
// `out` holds only the mapped cells. Nothing is mapped when oldLength is not positive.
void rescaleSteps(const uint8_t (&in)[StepsPerLine], uint8_t (&out)[StepsPerLine], int newLength, int oldLength);

// rescaleSteps applied to one line of the document; each cell's groove goes with its note.
void rescaleLine(Document& d, int pattern, int line, int newLength, int oldLength);

// Rescales every line of the patterns in use from Division × BeatsPerMeasure steps to
// newDivision × newBeats steps. Division and BeatsPerMeasure themselves are not changed.
void RescalePatterns(Document& d, int newBeats, int newDivision);

// The Div/Beat command's change: RescalePatterns, then the new values, then Modified.
// Values outside the allowed ones change nothing and give 0.
int changeDivisionAndBeats(Document& d, int newDivision, int newBeats);
