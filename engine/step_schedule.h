#pragma once
// When the events of a run are due: its steps, and MIDI clock ticks at 24 a beat. Positions are
// counted in twenty-fourths of a step, so a step and a clock tick that coincide are due at the
// same tick of the clock, and every due time is computed from the schedule's anchor, never from
// the event before it, so no rounding accumulates over a run. The clock's ticks are nanoseconds
// for the timer thread and sample frames for JACK and rendering.

#include <cstdint>

namespace engine {

constexpr uint64_t UnitsPerStep = 24;
constexpr uint32_t ClocksPerBeat = 24;
constexpr uint64_t NsPerSecond = 1'000'000'000;

// Where `count` events at `perMinute` a minute fall, in units of `unitsPerSecond`, rounded down.
// Inline, so that offline rendering shares it without the engine library.
inline uint64_t eventOffset(uint64_t count, uint64_t perMinute, uint64_t unitsPerSecond)
{
    __extension__ using Wide = unsigned __int128;
    return uint64_t(Wide(count) * 60 * unitsPerSecond / perMinute);
}

class StepSchedule {
public:
    // Unit 0 is due `unitsBefore` units after `origin`; steps come `stepsPerMinute` (tempo x
    // division) a minute, on a clock of `ticksPerSecond`.
    void start(int64_t origin, uint32_t stepsPerMinute, uint64_t ticksPerSecond = NsPerSecond,
               uint64_t unitsBefore = 0);
    // A new rate from the first unit due at or after `at` on: that unit keeps its due time, so
    // nothing due later is pulled into the past.
    void retimeAt(int64_t at, uint32_t stepsPerMinute);
    // Every due time moves by `ticks`.
    void shift(int64_t ticks) { anchor_ += ticks; }
    // A new rate from `unit` on: that unit keeps its due time, the ones after follow the rate.
    void retime(uint64_t unit, uint32_t stepsPerMinute);
    int64_t dueAt(uint64_t unit) const;
    // The point `part` / `parts` of a step after `unit`, then `offsetUs` microseconds later
    // (earlier when negative), rounded down once: each clock places it to its own tick.
    int64_t dueAt(uint64_t unit, uint32_t part, uint32_t parts, int64_t offsetUs) const;
    // How many units lie in `ticks` of the clock, at the current rate, rounded down.
    uint64_t unitsIn(uint64_t ticks) const;
    uint32_t stepsPerMinute() const { return stepsPerMinute_; }
    uint64_t ticksPerSecond() const { return ticksPerSecond_; }

private:
    int64_t anchor_ = 0;
    uint64_t anchorUnit_ = 0;
    uint32_t stepsPerMinute_ = 1;
    uint64_t ticksPerSecond_ = NsPerSecond;
};

}  // namespace engine
