#pragma once
// The callbacks the library hands to the timer and MIDI input services. Exported under these
// names; the program never calls them. TimerFunc and TimerFuncSong play what is due at the time
// of the call, so a periodic timer may drive them; the engine's own playback runs on a
// deadline timer that sleeps until the next event is due.

#include <cstdint>

#include "engine/pelosyn.h"
#include "platform/midi_services.h"

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

extern "C" {
PELOSYN_API void TimerFunc(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t reserved1,
                           uintptr_t reserved2);
PELOSYN_API void TimerFuncSong(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t reserved1,
                               uintptr_t reserved2);
PELOSYN_API void MidiRecFunc(platform::HMIDIIN handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                             uintptr_t param2);
}

namespace engine {
// The deadline timer's callback: plays what is due and gives the next due time. user: 1 in song mode.
int64_t playbackDeadline(uint32_t timerId, uintptr_t song);
}  // namespace engine

#pragma GCC visibility pop
