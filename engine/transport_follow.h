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

// While following and idle, the song waits on a JACK output for another program to start the
// transport: JACK's cycle then starts it itself, at the step under the transport's place, and
// the program hears of it from the transport's start. Arms anew (the last arming withdrawn);
// false when not following, playing, or the output has no clock of its own (nothing waits then,
// and the program starts the song itself when it hears of the start). rvPlayBack withdraws it;
// rvSendMidiEvent sends through its output until it starts.
bool armSong(const uint8_t* patternStore, const void* kit, uint32_t division, const int32_t* patternIndex,
             uint32_t channel, uint32_t beatsPerMeasure, const int32_t* stepTable, const int8_t* songPlayBuffer);
// Withdraws an armed song that still waits, quietly (no WM_ENGINE_STOPPED); one that started
// plays on until rvStopPlay or the transport's stop.
void disarmSong();
// Whether an armed song waits for the transport, or plays since JACK's cycle started it.
enum class ArmedSong { None, Waiting, Playing };
ArmedSong armedSong();

}  // namespace engine

#pragma GCC visibility pop
