#include "engine/step_schedule.h"

namespace engine {

uint64_t eventOffset(uint64_t count, uint64_t perMinute, uint64_t unitsPerSecond)
{
    __extension__ using Wide = unsigned __int128;
    return uint64_t(Wide(count) * 60 * unitsPerSecond / perMinute);
}

void StepSchedule::start(int64_t originNs, uint32_t stepsPerMinute)
{
    anchorNs_ = originNs;
    anchorUnit_ = 0;
    stepsPerMinute_ = stepsPerMinute;
}

void StepSchedule::retime(uint64_t unit, uint32_t stepsPerMinute)
{
    anchorNs_ = dueAt(unit);
    anchorUnit_ = unit;
    stepsPerMinute_ = stepsPerMinute;
}

int64_t StepSchedule::dueAt(uint64_t unit) const
{
    return anchorNs_ + int64_t(eventOffset(unit - anchorUnit_, uint64_t(stepsPerMinute_) * UnitsPerStep, NsPerSecond));
}

}  // namespace engine
