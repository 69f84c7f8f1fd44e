#pragma once
// (c) The clock of rendering: plays a song from its start entry to its end through the one step
// function, on a clock of sample frames, as fast as the target takes the events.

#include <cstdint>
#include <optional>

#include "engine/groove.h"

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace engine {

// Where a render's events go, in order of their frames.
class OfflineTarget {
public:
    // `message` (packed as for midiOutShortMsg) sounds from `frame` on; false stops the render.
    virtual bool event(uint64_t frame, uint32_t message) = 0;

protected:
    ~OfflineTarget() = default;
};

// The blocks and values rvPlayBack takes for a song, and the tempo it plays at.
struct OfflineSong {
    const uint8_t* patternStore = nullptr;
    const void* drumKit = nullptr;
    uint32_t division = 0;
    uint32_t beatsPerMeasure = 0;
    uint32_t channel = 0;
    const int32_t* stepTable = nullptr;
    const int8_t* songPlayBuffer = nullptr;
    int32_t songStart = 0;
    uint32_t tempo = 0;
    const GrooveBlock* groove = nullptr;  // none: every cell once, on the grid
};

// Plays `song` at `sampleRate` frames a second into `target`; the frame at which its last step
// ends (or its last hit, when later), or none when the target stopped it.
std::optional<uint64_t> playSongOffline(const OfflineSong& song, uint32_t sampleRate, OfflineTarget& target);

}  // namespace engine

#pragma GCC visibility pop
