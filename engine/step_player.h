#pragma once
// The one step function: every event of a playback comes from here, whichever clock drives it
// (the timer thread, an output's own sample clock, or rendering). It plays a run's steps and
// MIDI clock ticks in schedule order and hands each message with its due time to the clock's
// output. It never blocks, allocates or calls the system, so a real-time thread may run it.
//
// With a groove each hit has its own due time: a step is worked out as far ahead of its grid time
// as its pattern's earliest hit may fall, and what it makes for later waits in the run's pending
// queue until the clock reaches it. Without one every step plays on its grid time as it always did.
//
// After a stall longer than a step, the steps that are over (the next one is due as well, and
// the output's latency cannot place them in time any more) are skipped: their notes would be
// cut at once by the next step's All Notes Off, and a burst of stale hits is worse than a gap.
// The cursor and the song still move through them, so everything after the stall is on the
// schedule. Clock ticks are never skipped: a device that follows the clock counts them.

#include <cstdint>

#include "engine/engine_state.h"
#include "engine/note_rules.h"
#include "engine/pelosyn.h"

namespace engine {

// Where a clock sends what the step function plays.
class StepOutput {
public:
    // A short message (status | data1 << 8 | data2 << 16), due at `due` on the run's clock.
    virtual void send(uint32_t message, int64_t due) = 0;
    // A message for the frame window.
    virtual void post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

protected:
    ~StepOutput() = default;
};

// Where the clock stands: events due before `until` are played now; `now` tells which of them
// are over. `ticksPerSecond` is the clock's rate.
struct ClockReading {
    int64_t now;
    int64_t until;
    uint64_t ticksPerSecond;
};

struct Played {
    int64_t nextDue;  // of the next event, when the run goes on
    bool ended;       // the song ended (or playback stopped): nothing more is due
};

// Plays every event of `state`'s run due before reading.until.
Played playDue(EngineState& state, const ClockReading& reading, StepOutput& out);

// Where the transport a run follows stands at reading.now: its frame (counted from the song's
// first measure at the run's tempo), or the bar and beat a timebase master published.
struct TransportPlace {
    uint64_t frame = 0;
    int32_t bar = 0;  // 1-based; 0: none published, the frame counts
    double beatInBar = 0;
};

// Starts the run on the transport, so that its steps and clock ticks lie on the transport's
// frames: see playDue for the rest of the run.
void startOnTransport(EngineState& state, const ClockReading& reading, const TransportPlace& transport,
                      StepOutput& out);

// The transport a song follows was located while it played: the run goes on from the step under
// the transport's new place, on its frames (beyond the song: its last measure, from the start).
void relocateOnTransport(EngineState& state, const ClockReading& reading, const TransportPlace& transport,
                         StepOutput& out);

// A song armed to follow the transport starts when another program starts it: at the step
// under the transport's place, on its frames (beyond the song: its last measure, from the start).
void startUnderTransport(EngineState& state, const ClockReading& reading, const TransportPlace& transport,
                         StepOutput& out);

// Ends the started run at `due`: a device that follows the clock hears its Stop there.
void endRun(EngineState& state, int64_t due, StepOutput& out);

}  // namespace engine
