#pragma once
// A sender that an output's own sample clock drives: once a period, on the output's real-time
// thread, it writes the messages that fall in that period at their frames. So a JACK output
// places them exactly, however late any other thread of the process runs.

#include <cstdint>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform::midi {

class PeriodWriter {
public:
    // `offset` frames into the period, not before the offset of the message written last.
    virtual void write(uint32_t offset, uint32_t message) = 0;

protected:
    ~PeriodWriter() = default;
};

class PeriodSource {
public:
    // The period of `frames` frames that begins at frame `firstFrame` (counted from the clock's
    // first period on, never wrapping) of a clock of `sampleRate` frames a second. Runs on a
    // real-time thread: never locks, allocates or calls the system.
    virtual void fillPeriod(uint64_t firstFrame, uint32_t frames, uint32_t sampleRate, PeriodWriter& out) = 0;

protected:
    ~PeriodSource() = default;
};

}  // namespace platform::midi

#pragma GCC visibility pop
