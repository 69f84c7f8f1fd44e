#pragma once
// Where each step of a render falls in the sound: the one place that turns the document's
// tempo and division into sample positions.

#include <cstdint>

#include <algorithm>

#include "document/document.h"
#include "engine/step_schedule.h"

namespace rvtool {

class RenderTiming {
public:
    RenderTiming(const Document& d, int sampleRate)
        : stepsPerMinute_(std::max<uint64_t>(1, uint64_t(d.values.Tempo) * d.values.Division)),
          sampleRate_(uint64_t(sampleRate))
    {
    }
    // The first frame of step `step` (0 = the first step of the song): on the engine's exact
    // schedule of Tempo x Division steps a minute, rounded down to the frame.
    uint64_t stepFrame(uint64_t step) const { return engine::eventOffset(step, stepsPerMinute_, sampleRate_); }
    uint64_t framesOfMs(uint64_t ms) const { return ms * sampleRate_ / 1000; }

private:
    uint64_t stepsPerMinute_;
    uint64_t sampleRate_;
};

}  // namespace rvtool
