#pragma once
// Real-time scheduling for the calling thread: SCHED_FIFO where the limits allow it, else
// through RealtimeKit on the system bus, as desktop audio programs get it.

#include <string>

namespace platform {

// Raises the calling thread as far as it may go and says what it got, e.g.
// "SCHED_FIFO priority 70", "SCHED_RR priority 20 (RealtimeKit)" or
// "normal priority (real-time scheduling refused)".
std::string raiseThreadToRealTime(int wantedPriority);

}  // namespace platform
