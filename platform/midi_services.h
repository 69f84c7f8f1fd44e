#pragma once
// MIDI devices under the multimedia system's own operations, ids, results and error numbers.
// Output id -1 (MIDI_MAPPER) is the built-in synthesizer; ids 0... are the ALSA sequencer and
// JACK MIDI ports ("ALSA: ...", "JACK: ...") and the virtual ports "Tarvenoli Out" and
// "Tarvenoli In". The device lists are taken afresh by midiOutGetNumDevs / midiInGetNumDevs
// (call those first, on one thread, as a lookup by name does); caps and open use that list.
// A device that goes away while open turns into a silent one: sends do nothing, close works.

#include <cstdint>

#include "platform/period_source.h"

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

using MMRESULT = uint32_t;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIDIERR_NOMAP = 66;
constexpr MMRESULT MIDIERR_NODEVICE = 68;

constexpr int32_t MIDI_MAPPER = -1;

// midiOutOpen / midiInOpen flags. Output notification is accepted and never used.
constexpr uint32_t CALLBACK_NULL = 0x00000;
constexpr uint32_t CALLBACK_WINDOW = 0x10000;
constexpr uint32_t CALLBACK_FUNCTION = 0x30000;

// Input callback message numbers.
constexpr uint32_t MIM_OPEN = 961;
constexpr uint32_t MIM_CLOSE = 962;
constexpr uint32_t MIM_DATA = 963;

constexpr int MAXPNAMELEN = 80;

struct MidiOutCaps {
    char szPname[MAXPNAMELEN];  // product name, NUL-terminated
};
struct MidiInCaps {
    char szPname[MAXPNAMELEN];
};

struct MidiOutDevice;
struct MidiInDevice;
using HMIDIOUT = MidiOutDevice*;
using HMIDIIN = MidiInDevice*;

// The five standard arguments: handle, message number, instance data, first and second
// parameter. For MIM_DATA param1 is the short message (status in bits 0-7, data bytes in
// 8-15 and 16-23) and param2 the time in ms since midiInStart. Runs on the input's own thread.
using MidiInProc = void (*)(HMIDIIN handle, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2);

// The product name of the built-in synthesizer (output id -1).
inline constexpr const char* SynthesizerProductName = "Tarvenoli Synthesizer (FluidSynth)";

uint32_t midiOutGetNumDevs();
// 0 and the product name, or MMSYSERR_BADDEVICEID (MMSYSERR_INVALPARAM for a null caps).
MMRESULT midiOutGetDevCapsA(int32_t deviceId, MidiOutCaps* caps, uint32_t capsSize = sizeof(MidiOutCaps));
// 0 and a handle, or 2 bad id, 4 already allocated, 7 no memory, 66 mapper without a map
// (no soundfont), 68 no mapper (no audio output). callback/instance are the notification
// target (a platform::WindowHandle with CALLBACK_WINDOW); nothing is ever posted to it.
MMRESULT midiOutOpen(HMIDIOUT* handle, int32_t deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags);
// Sends at once; never blocks nor allocates, safe on the timer and input threads.
MMRESULT midiOutShortMsg(HMIDIOUT handle, uint32_t message);
// The same for a message that was due at dueNs on CLOCK_MONOTONIC: devices that can place a
// message in time (JACK, the built-in synthesizer) play it at dueNs plus their fixed latency;
// the others send it at once. MIDI thru of live input uses midiOutShortMsg.
MMRESULT midiOutShortMsgAt(HMIDIOUT handle, uint32_t message, int64_t dueNs);
// Has the device's own sample clock run `source` once a period (a JACK port), or nullptr: no
// more, returning once no period runs the one before. False for a device without such a clock.
bool midiOutDrive(HMIDIOUT handle, midi::PeriodSource* source);
// The open device's fixed latency in microseconds (0 for one that sends at once).
uint32_t midiOutGetLatency(HMIDIOUT handle);
// The latency a device of the current list will have when opened (0: sends at once or bad id).
uint32_t midiOutGetDevLatency(int32_t deviceId);
MMRESULT midiOutClose(HMIDIOUT handle);
// How many times output devices went away while the process ran (a JACK server that shut down,
// the test devices removed). A caller that sees the count change while it plays knows that its
// device fell silent.
uint32_t midiOutLostCount();
// Whether the built-in synthesizer found no audio system the last time it was started (its
// open then fails with MIDIERR_NODEVICE).
bool midiSynthesizerWithoutAudio();

uint32_t midiInGetNumDevs();
MMRESULT midiInGetDevCapsA(int32_t deviceId, MidiInCaps* caps, uint32_t capsSize = sizeof(MidiInCaps));
// flags: CALLBACK_FUNCTION with a MidiInProc (CALLBACK_NULL: no callback). MIM_OPEN and
// MIM_CLOSE are delivered on open and close, MIM_DATA only between midiInStart and midiInStop.
MMRESULT midiInOpen(HMIDIIN* handle, int32_t deviceId, MidiInProc callback, uintptr_t instance, uint32_t flags);
MMRESULT midiInStart(HMIDIIN handle);
// When midiInStop or midiInReset returns, no MIM_DATA callback runs any more.
MMRESULT midiInStop(HMIDIIN handle);
MMRESULT midiInReset(HMIDIIN handle);
MMRESULT midiInClose(HMIDIIN handle);

}  // namespace platform

#pragma GCC visibility pop
