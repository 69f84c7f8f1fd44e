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
    // Stops the output's transport from this period on (the run that it carried has ended).
    virtual void stopTransport() = 0;

protected:
    ~PeriodWriter() = default;
};

// The output's transport at the start of a period, when it has one.
struct PeriodTransport {
    enum class State { Unknown, Stopped, Starting, Rolling };
    State state = State::Unknown;
    // The transport's frame at the period's first frame.
    uint32_t frame = 0;
    // Where another program, the timebase master, says it stands: its 1-based bar (0: none
    // published), the beats into that bar, and its tempo.
    int32_t bar = 0;
    double beatInBar = 0;
    double beatsPerMinute = 0;
};

class PeriodSource {
public:
    // The period of `frames` frames that begins at frame `firstFrame` (counted from the clock's
    // first period on, never wrapping) of a clock of `sampleRate` frames a second. Runs on a
    // real-time thread: never locks, allocates or calls the system.
    virtual void fillPeriod(uint64_t firstFrame, uint32_t frames, uint32_t sampleRate, const PeriodTransport& transport,
                            PeriodWriter& out) = 0;

protected:
    ~PeriodSource() = default;
};

}  // namespace platform::midi

#pragma GCC visibility pop
