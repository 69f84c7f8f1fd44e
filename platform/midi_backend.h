#pragma once
// What midi_services asks of each device family (built-in synthesizer, ALSA, JACK, test
// devices): a list of named devices, each of which can be opened into a port.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_services.h"
#include "platform/period_source.h"

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform::midi {

// The client and the own ports the ALSA and JACK families show to other programs.
inline constexpr const char* ClientName = "Tarvenoli";
inline constexpr const char* VirtualOutName = "Tarvenoli Out";
inline constexpr const char* VirtualInName = "Tarvenoli In";

class OutputPort {
public:
    virtual ~OutputPort() = default;
    // Timer and input threads: never blocks nor allocates; does nothing once the device is gone.
    virtual void send(uint32_t message) = 0;
    // The same, for a message that was due at dueNs (CLOCK_MONOTONIC). A port that can place a
    // message in time puts it at dueNs plus its fixed latency; the others send at once.
    virtual void sendAt(uint32_t message, int64_t /*dueNs*/) { send(message); }
    // The fixed delay between a message's due time and its sound, 0 for a port that sends at once.
    virtual uint32_t latencyMicroseconds() const { return 0; }
    // Has the port's own clock run `source` once a period from now on (nullptr: no more; returns
    // once no period runs the one before). False for a port without a clock of its own.
    virtual bool drive(PeriodSource* /*source*/) { return false; }
};

// Where an input port delivers: called on the backend's own thread, never blocks.
class InputSink {
public:
    virtual void receive(uint32_t message) = 0;
    // Delivers on the input's own thread and waits for the callback; false when the input is
    // not started (for fed test input).
    virtual bool receiveAndWait(uint32_t message) = 0;

protected:
    ~InputSink() = default;
};

// Deliveries to the sink end when the port is destroyed.
class InputPort {
public:
    virtual ~InputPort() = default;
};

struct OutputEntry {
    std::string name;
    std::function<MMRESULT(std::unique_ptr<OutputPort>& port)> open;
    // The latency its ports will have (see OutputPort::latencyMicroseconds); unset: none.
    std::function<uint32_t()> latencyMicroseconds = {};
};

struct InputEntry {
    std::string name;
    std::function<MMRESULT(InputSink& sink, std::unique_ptr<InputPort>& port)> open;
};

struct DeviceLists {
    std::vector<OutputEntry> outputs;
    std::vector<InputEntry> inputs;
};

// Each family appends what it offers now; a family that cannot start appends nothing.
void appendTestDevices(DeviceLists& lists);
void appendAlsaDevices(DeviceLists& lists);
void appendJackDevices(DeviceLists& lists);
// The virtual ports, on ALSA when it runs, else on JACK when a server runs.
void appendVirtualPorts(DeviceLists& lists);
bool alsaSequencerAvailable();
void appendJackVirtualPorts(DeviceLists& lists);
// Whether a JACK server answers (none is ever started).
bool jackServerRunning();

// The built-in synthesizer (the mapper).
MMRESULT openSynthesizer(std::unique_ptr<OutputPort>& port);
// From a message's due time to its sound on the synthesizer: covers the audio buffer the
// sequencer's clock moves by and a late wake-up of the timer thread.
inline constexpr uint32_t SynthesizerLatencyMicroseconds = 10000;

// Where a family finds out: devices went away; the synthesizer did or did not reach audio.
// Safe on any thread (JACK's shutdown callback included).
void noteOutputsLost();
void noteSynthesizerAudio(bool reached);

// Short messages are 1 to 3 bytes by their status; 0 for a byte that is no status.
int shortMessageLength(uint8_t status);

}  // namespace platform::midi

#pragma GCC visibility pop
