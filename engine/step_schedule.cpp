/*
 * Turns schedule units into due times, measured from an anchor that moves only at a start or a
 * tempo change.
 */
#include "engine/step_schedule.h"

namespace engine {

void StepSchedule::start(int64_t originNs, uint32_t stepsPerMinute)
{
    anchorNs_ = originNs;
    anchorUnit_ = 0;
    stepsPerMinute_ = stepsPerMinute;
}

void StepSchedule::retime(uint64_t unit, uint32_t stepsPerMinute)
{
    // Must come first: dueAt still needs the old anchor and rate.
    anchorNs_ = dueAt(unit);
    anchorUnit_ = unit;
    stepsPerMinute_ = stepsPerMinute;
}

int64_t StepSchedule::dueAt(uint64_t unit) const
{
    return anchorNs_ + int64_t(eventOffset(unit - anchorUnit_, uint64_t(stepsPerMinute_) * UnitsPerStep, NsPerSecond));
}

}  // namespace engine
