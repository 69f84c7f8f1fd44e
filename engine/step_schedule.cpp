/*
 * Turns positions in a run into clock ticks by keeping one anchor: a unit, the tick it falls on,
 * and the rate from there. start() sets it, the retimes move it to a later unit, and each due time
 * is worked out afresh from it.
 */
#include "engine/step_schedule.h"

namespace engine {

void StepSchedule::start(int64_t origin, uint32_t stepsPerMinute, uint64_t ticksPerSecond, uint64_t unitsBefore)
{
    anchor_ = origin;
    // Unsigned: the units of the run count from 0 - unitsBefore.
    anchorUnit_ = 0 - unitsBefore;
    stepsPerMinute_ = stepsPerMinute;
    ticksPerSecond_ = ticksPerSecond;
}

void StepSchedule::retime(uint64_t unit, uint32_t stepsPerMinute)
{
    // Must come first: dueAt still needs the old anchor unit and rate.
    anchor_ = dueAt(unit);
    anchorUnit_ = unit;
    stepsPerMinute_ = stepsPerMinute;
}

void StepSchedule::retimeAt(int64_t at, uint32_t stepsPerMinute)
{
    // Both conversions round down, so this estimate may fall short of `at`; the loop steps up to
    // the first unit due there or later.
    uint64_t unit = anchorUnit_ + (at > anchor_ ? unitsIn(uint64_t(at - anchor_)) : 0);
    while (dueAt(unit) < at) ++unit;
    retime(unit, stepsPerMinute);
}

int64_t StepSchedule::dueAt(uint64_t unit) const
{
    return anchor_ +
           int64_t(eventOffset(unit - anchorUnit_, uint64_t(stepsPerMinute_) * UnitsPerStep, ticksPerSecond_));
}

int64_t StepSchedule::dueAt(uint64_t unit, uint32_t part, uint32_t parts, int64_t offsetUs) const
{
    // In units of one microsecond / (stepsPerMinute x UnitsPerStep x parts).
    __extension__ using Wide = __int128;
    const Wide perUnit = Wide(parts) * 60'000'000;
    const Wide exact = Wide(unit - anchorUnit_) * perUnit + Wide(part) * UnitsPerStep * 60'000'000 +
                       Wide(offsetUs) * stepsPerMinute_ * UnitsPerStep * parts;
    const Wide scaled = exact * Wide(ticksPerSecond_);
    const Wide divisor = Wide(stepsPerMinute_) * UnitsPerStep * parts * 1'000'000;
    // Division truncates toward zero, so a negative remainder takes one more tick off: -1.5 ticks
    // gives -2, not -1.
    const Wide ticks = scaled / divisor - (scaled % divisor < 0 ? 1 : 0);
    return anchor_ + int64_t(ticks);
}

uint64_t StepSchedule::unitsIn(uint64_t ticks) const
{
    __extension__ using Wide = unsigned __int128;
    return uint64_t(Wide(ticks) * stepsPerMinute_ * UnitsPerStep / (Wide(ticksPerSecond_) * 60));
}

}  // namespace engine
