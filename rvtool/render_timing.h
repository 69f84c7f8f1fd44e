#pragma once
// Where each step of a render falls in the sound: the one place that turns the document's
// tempo and division into sample positions.

#include <cstdint>

#include "document/document.h"
#include "engine/pelosyn.h"

namespace rvtool {

class RenderTiming {
public:
    RenderTiming(const Document& d, int sampleRate)
        : stepPeriodMs_(rvSetTiming(d.state.Tempo, d.state.Division)), sampleRate_(uint64_t(sampleRate))
    {
    }
    // The first frame of step `step` (0 = the first step of the song): steps come every step
    // period the engine plays this document at.
    uint64_t stepFrame(uint64_t step) const { return step * stepPeriodMs_ * sampleRate_ / 1000; }
    uint64_t framesOfMs(uint64_t ms) const { return ms * sampleRate_ / 1000; }

private:
    uint64_t stepPeriodMs_;
    uint64_t sampleRate_;
};

}  // namespace rvtool
