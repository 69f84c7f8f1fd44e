#pragma once
// The groove's edits and reads. Patterns, lines and steps count from 0; values outside their
// limits are brought into them. Each edit is one undo step and is heard from the next step on,
// also while the pattern plays (the bytes are written through the relaxed atomics the engine
// reads them with).

#include <cstdint>

#include "document/document.h"

// --- reads ---

// Swing in tenths of a percent, 500 (straight) to 750.
int patternSwing(const Document& d, int pattern);
int humanizeTimeMs(const Document& d, int pattern);
int humanizeVelocity(const Document& d, int pattern);
int lineOffsetMs(const Document& d, int pattern, int line);
bool lineMuted(const Document& d, int pattern, int line);
bool lineSoloed(const Document& d, int pattern, int line);
// Probability in percent, 1 to 100.
int cellProbability(const Document& d, int pattern, int line, int step);
// Hits in the step, 1 to 4.
int cellRatchet(const Document& d, int pattern, int line, int step);
// The cell plays on loop `loop` of every `everyLoops` (1 of 1: every loop).
struct CellCondition {
    int loop = 1;
    int everyLoops = 1;
};
CellCondition cellCondition(const Document& d, int pattern, int line, int step);
uint32_t grooveSeed(const Document& d);
// Whether the pattern has any groove setting or any cell with a probability, ratchet or condition.
bool patternHasGroove(const Document& d, int pattern);
// Whether any pattern has groove (a document without it saves and exports as it always did).
bool documentHasGroove(const Document& d);

// --- edits ---

void setPatternSwing(Document& d, int pattern, int tenthsOfPercent);
void setHumanizeTime(Document& d, int pattern, int ms);
void setHumanizeVelocity(Document& d, int pattern, int spread);
void setLineOffset(Document& d, int pattern, int line, int ms);
void setLineMuted(Document& d, int pattern, int line, bool muted);
void setLineSoloed(Document& d, int pattern, int line, bool soloed);
void setCellProbability(Document& d, int pattern, int line, int step, int percent);
void setCellRatchet(Document& d, int pattern, int line, int step, int hits);
// A condition with loop > everyLoops is refused (nothing changes).
void setCellCondition(Document& d, int pattern, int line, int step, CellCondition condition);
void setGrooveSeed(Document& d, uint32_t seed);
// Draws a new seed (never the current one): another variation of every random choice.
void newGrooveVariation(Document& d);
