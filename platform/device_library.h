#pragma once
// The MIDI device families, the built-in synthesizer and the system bus live in a library of
// their own (libpelosyn_devices), loaded the first time a device is listed or opened, a song is
// rendered or a timer asks RealtimeKit. A process that never plays loads none of ALSA, JACK,
// FluidSynth or D-Bus. The device library links pelosyn, so settings, timers and the device
// lists stay one per process.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/devices/jack_transport.h"
#include "platform/midi_backend.h"

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform::midi {

// The built-in synthesizer without an audio device: the caller pulls the sound.
class OfflineSynthesizer {
public:
    virtual ~OfflineSynthesizer() = default;
    // A short message as midiOutShortMsg takes it, heard from the next rendered frame on.
    virtual void send(uint32_t message) = 0;
    // The next `frames` stereo frames, interleaved, at the sample rate it was made with.
    virtual void render(float* interleaved, int frames) = 0;
};

struct DeviceLibrary {
    void (*appendAlsaDevices)(DeviceLists& lists);
    void (*appendJackDevices)(DeviceLists& lists);
    void (*appendVirtualPorts)(DeviceLists& lists);
    MMRESULT (*openSynthesizer)(std::unique_ptr<OutputPort>& port);
    // The SoundFont at `soundFont`, at the synthesizer's gain (synthGainDb); null with the reason.
    std::unique_ptr<OfflineSynthesizer> (*openOfflineSynthesizer)(const std::string& soundFont, int sampleRate,
                                                                  std::string& problem);
    bool (*askRealtimeKit)(int wantedPriority);
    const JackTransport* transport;
};

// The device library, loaded on the first call; null when it cannot be loaded (the reason is
// printed once on stderr), and then no device family contributes anything.
const DeviceLibrary* deviceLibrary();

}  // namespace platform::midi

#pragma GCC visibility pop
