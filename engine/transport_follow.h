#pragma once
// Following the JACK transport ("Follow JACK Transport" under "MIDI Settings"). While the program
// follows it, every start, stop and locate of the transport is posted to the frame, and the
// program's song playback starts and stops the transport. rvtool never follows: it plays what
// its command line says, whatever another program's transport does.

#include <cstdint>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace engine {

// To the frame: wParam's low byte is the platform::TransportChange and the bits above it the
// 1-based bar a timebase master published (0: none); lParam is the transport's position in
// microseconds, or for TransportChange::Tempo the master's tempo in beats a minute.
constexpr uint32_t WM_ENGINE_TRANSPORT = 2981;

// UI thread: follows the transport from now on when the setting is "ON", else no longer.
void applyFollowTransportSetting();
bool followingTransport();

// Whether the transport rolls (a start or stop the program asked for counts at once); false
// when the program does not follow it.
bool transportRolling();
// Locates the transport to positionUs and starts it, publishing bar, beat and tick at this
// tempo and meter unless another program is the timebase master; nothing when not following.
void startTransport(int64_t positionUs, uint32_t beatsPerMinute, uint32_t beatsPerBar);
// Stops the transport and gives up the timebase; nothing when not following.
void stopTransport();
// Whether the song that plays follows the transport on the output's own clock (a JACK port):
// it then goes where a locate puts the transport by itself, in the cycle the transport rolls
// again, and the program only shows where.
bool songFollowsTransportFrames();
// The document's tempo or meter changed: the bars published from now on are at the new one.
void retimeTransport(uint32_t beatsPerMinute, uint32_t beatsPerBar);

}  // namespace engine

#pragma GCC visibility pop
