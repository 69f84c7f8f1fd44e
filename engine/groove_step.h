#pragma once
// The notes of one step with the groove: every filled cell of the played column becomes its hits
// (none, or one to four, each at its own time), on the clock of the run that plays it.

#include <cstdint>

#include "engine/engine_state.h"
#include "engine/groove.h"
#include "engine/step_schedule.h"

namespace engine {

constexpr int MaxStepNotes = StoreLines * MaxRatchet;

// One hit of a step: line `line` at `velocity` (1 to 127), due at `due` on the run's clock.
struct StepNote {
    int64_t due;
    uint8_t line;
    uint8_t velocity;
};

// Where a step lies: its unit on the run's schedule and its due time, and the earliest a note may be due (what
// the clock has played already lies before it).
struct StepPlace {
    const StepSchedule& schedule;
    uint64_t unit;
    int64_t due;  // the unit's due time
    int64_t notBefore;
};

// What a step plays: pattern and column, the pattern's settings, steps per beat and occurrence.
struct StepColumn {
    const uint8_t* patternStore;
    const GrooveBlock* groove;
    const PatternGrooveView* view;
    int32_t pattern;
    int32_t column;
    int division;
    uint32_t occurrence;
};

// `us` microseconds in ticks of a clock of `ticksPerSecond`, toward zero.
inline int64_t ticksOfUs(int64_t us, uint64_t ticksPerSecond) { return us * int64_t(ticksPerSecond) / 1'000'000; }

// The step's notes, lines 0 to 24 in order and each line's in time order; how many. A pattern or
// column outside the store sounds nothing rather than reading past it.
int stepNotes(const StepColumn& column, const StepPlace& place, StepNote (&notes)[MaxStepNotes]);

}  // namespace engine
