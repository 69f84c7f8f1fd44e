#include "engine/step_schedule.h"

namespace engine {

void StepSchedule::start(int64_t origin, uint32_t stepsPerMinute, uint64_t ticksPerSecond)
{
    anchor_ = origin;
    anchorUnit_ = 0;
    stepsPerMinute_ = stepsPerMinute;
    ticksPerSecond_ = ticksPerSecond;
}

void StepSchedule::retime(uint64_t unit, uint32_t stepsPerMinute)
{
    anchor_ = dueAt(unit);
    anchorUnit_ = unit;
    stepsPerMinute_ = stepsPerMinute;
}

int64_t StepSchedule::dueAt(uint64_t unit) const
{
    return anchor_ +
           int64_t(eventOffset(unit - anchorUnit_, uint64_t(stepsPerMinute_) * UnitsPerStep, ticksPerSecond_));
}

}  // namespace engine
