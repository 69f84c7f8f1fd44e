#pragma once
// The JACK transport, seen and driven through the process's one JACK client. Its process cycle
// compares the transport with the cycle before and tells a listener when it started, stopped or
// was located while rolling; the program starts and stops it, and while it plays a song it may
// publish bar, beat and tick as the timebase master. The calls live in the device library, so
// a process that never uses JACK loads no libjack.

#include <cstdint>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

// Tempo: another program, the timebase master, plays at a new tempo (its first included).
enum class TransportChange : uint32_t { Started = 1, Stopped = 2, Located = 3, Tempo = 4 };

struct TransportEvent {
    TransportChange change;
    // Where the transport stands, in microseconds from its start.
    int64_t positionUs;
    // 1-based bar, when a timebase master publishes one; 0 otherwise.
    int32_t bar;
    // Another program's tempo as timebase master, rounded; 0 when none publishes one.
    uint32_t beatsPerMinute;
};

// Runs on JACK's real-time thread: never blocks, locks nor allocates.
using TransportListener = void (*)(const TransportEvent& event);

struct TransportTimebase {
    uint32_t beatsPerMinute;
    uint32_t beatsPerBar;
};

struct JackTransport {
    // Opens the client when a server runs and tells `listener` of every change from now on;
    // false when no JACK server answers. Null: no one any more, and the timebase is given up.
    bool (*listen)(TransportListener listener);
    // Whether the transport rolls, counting a start or stop asked for and not yet carried out.
    bool (*rolling)();
    // Locates the transport to positionUs and starts it; with a timebase, publishes bar, beat
    // and tick at that meter while it rolls, unless another client is the master already.
    void (*start)(int64_t positionUs, const TransportTimebase* timebase);
    // Stops the transport and gives up the timebase.
    void (*stop)();
    // A new tempo or meter for the published bars, from the current position on.
    void (*retime)(const TransportTimebase& timebase);
};

// The device library's transport, or null when the library cannot be loaded.
const JackTransport* jackTransport();

}  // namespace platform

#pragma GCC visibility pop
