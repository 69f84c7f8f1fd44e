#pragma once
// For tests and benchmarks only: a clock the test moves by hand, and a manual timer, so a test
// drives TimerFunc / TimerFuncSong itself and sees every step deterministically; a sample clock
// that slips against its transport.

#include <cstdint>

#include "engine/pelosyn.h"

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace engine {

// ns on the schedule's clock.
using ClockFunction = int64_t (*)();

// nullptr restores CLOCK_MONOTONIC.
PELOSYN_API void setEngineClock(ClockFunction clock);
// While set, rvPlayBack starts no periodic timer and rvStopPlay kills none.
PELOSYN_API void setManualTimer(bool manual);
// The output's sample clock misses its next `periods` periods, as a callback that did not run,
// and comes back with its frame count `frames` off the transport's.
PELOSYN_API void slipSampleClock(uint32_t periods, int64_t frames);

}  // namespace engine

#pragma GCC visibility pop
