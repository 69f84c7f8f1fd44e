#pragma once
// The multimedia timer: one thread per timer, ticking on absolute deadlines of the monotonic
// clock, asking for real-time scheduling where the system allows it. Besides the periodic and
// one-shot timers there is a deadline timer, which sleeps until the time its callback names.

#include <cstdint>
#include <limits>
#include <string>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

using MMRESULT = uint32_t;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr MMRESULT TIMERR_STRUCT = 129;

// timeSetEvent flags.
constexpr uint32_t TIME_ONESHOT = 0;
constexpr uint32_t TIME_PERIODIC = 1;

struct TimeCaps {
    uint32_t periodMin;  // ms
    uint32_t periodMax;  // ms
};

// The five standard arguments: timer id, message (0), user data, two reserved (0).
using TimerCallback = void (*)(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t reserved1,
                               uintptr_t reserved2);

// TIMERR_NOERROR and {1, 1000000}; TIMERR_STRUCT for a null or short record.
MMRESULT timeGetDevCaps(TimeCaps* caps, uint32_t capsSize = sizeof(TimeCaps));
// TIMERR_NOCANDO for a period outside the caps; every timer already runs at 1 ms precision.
MMRESULT timeBeginPeriod(uint32_t period);
MMRESULT timeEndPeriod(uint32_t period);
// delay: ms between ticks (periodic) or until the one tick (one-shot); resolution is accepted
// and not needed. Gives a nonzero id, or 0 when the timer cannot be created.
uint32_t timeSetEvent(uint32_t delay, uint32_t resolution, TimerCallback callback, uintptr_t user, uint32_t flags);
// From another thread: returns when no callback of that timer runs any more and none will
// start. From inside the timer's own callback: returns at once, no further tick comes, and the
// thread ends by itself after the callback. TIMERR_NOCANDO for an unknown id.
MMRESULT timeKillEvent(uint32_t timerId);
// CLOCK_MONOTONIC in ms, wrapping at 2^32.
uint32_t timeGetTime();
// CLOCK_MONOTONIC in ns.
int64_t monotonicNanoseconds();

// A deadline timer's callback: does what is due and gives the next deadline in ns of
// CLOCK_MONOTONIC, or NoDeadline to sleep until timeWakeEvent.
constexpr int64_t NoDeadline = std::numeric_limits<int64_t>::max();
using DeadlineCallback = int64_t (*)(uint32_t timerId, uintptr_t user);
// Runs the callback at once and then at each deadline it returns (or sooner, after
// timeWakeEvent); its thread sleeps in between. Ended by timeKillEvent like the others. Gives a
// nonzero id, or 0 when the timer cannot be created.
uint32_t timeSetDeadlineEvent(DeadlineCallback callback, uintptr_t user);
// Has a deadline timer run its callback again as soon as it can; never waits for it.
// TIMERR_NOCANDO for an unknown id.
MMRESULT timeWakeEvent(uint32_t timerId);

// The scheduling the last timer thread got, e.g. "SCHED_FIFO priority 70" or "normal priority
// (real-time scheduling refused)". Before any timer has run it starts one to find out.
std::string timerPriorityText();

}  // namespace platform

#pragma GCC visibility pop
