// ALSA sequencer ports through RtMidi, and the virtual ports "Tarvenoli Out" / "Tarvenoli In".

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/midi_backend.h"

namespace platform::midi {
namespace {

// The prefix appears only in the listed device names; the open functions get the name without it,
// because findPort compares against plain stable names.
constexpr const char* NamePrefix = "ALSA: ";

// RtMidi throws or prints on errors unless it has a callback; a vanished port is no error to us.
void ignoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

// RtMidi names ALSA ports "client:port client-number:port-number"; the numbers change when a
// device is plugged in again, so the product name leaves them out.
std::string stableName(const std::string& rtMidiName)
{
    // Only a tail made of digits and colons with at least one colon is cut: "Synth:Synth MIDI 1
    // 20:0" becomes "Synth:Synth MIDI 1", while "Synth MIDI 1" keeps its last word because "1" has
    // no colon.
    size_t space = rtMidiName.rfind(' ');
    if (space == std::string::npos) return rtMidiName;
    std::string tail = rtMidiName.substr(space + 1);
    if (tail.find(':') == std::string::npos || tail.find_first_not_of("0123456789:") != std::string::npos)
        return rtMidiName;
    return rtMidiName.substr(0, space);
}

// Both tests are prefix matches, since rfind with position 0 can only match at the start.
// portNames uses this so that the program doesn't offer its own ports as devices.
bool isOwnPort(const std::string& name)
{
    return name.rfind(std::string(ClientName) + ":", 0) == 0 || name.rfind("Tarvenoli ", 0) == 0;
}

// The current index of the port with that stable name, or -1.
template <typename RtMidiApi>
int findPort(RtMidiApi& api, const std::string& name)
{
    // Indices shift as ports come and go, so the result is good only for an immediate open on the
    // same api object. If several ports share a stable name, the first one is returned.
    unsigned count = api.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (stableName(api.getPortName(i)) == name) return static_cast<int>(i);
    }
    return -1;
}

template <typename RtMidiApi>
std::unique_ptr<RtMidiApi> makeClient()
{
    // The constructor runs before the error callback is installed, so its failure arrives as an
    // exception. It is turned into a null pointer, which callers must check.
    try {
        auto api = std::make_unique<RtMidiApi>(RtMidi::LINUX_ALSA, ClientName);
        api->setErrorCallback(ignoreRtMidiError, nullptr);
        return api;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

class AlsaOutputPort final : public OutputPort {
public:
    explicit AlsaOutputPort(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    ~AlsaOutputPort() override { out_->closePort(); }

    void send(uint32_t message) override
    {
        // The status is the lowest byte: 0x643C90 goes out as 90 3C 64. A status whose length is
        // not positive sends nothing.
        unsigned char bytes[3] = {static_cast<unsigned char>(message), static_cast<unsigned char>(message >> 8),
                                  static_cast<unsigned char>(message >> 16)};
        int length = shortMessageLength(bytes[0]);
        if (length > 0) out_->sendMessage(bytes, static_cast<size_t>(length));
    }

private:
    std::unique_ptr<RtMidiOut> out_;
};

class AlsaInputPort final : public InputPort {
public:
    // RtMidi keeps only the address of the sink, so the sink must outlive this port.
    AlsaInputPort(std::unique_ptr<RtMidiIn> in, InputSink& sink) : in_(std::move(in))
    {
        // Drops SysEx, timing and active sensing messages inside RtMidi, before the callback is
        // reached.
        in_->ignoreTypes(true, true, true);
        in_->setCallback(&AlsaInputPort::received, &sink);
    }
    ~AlsaInputPort() override
    {
        in_->closePort();
        in_->cancelCallback();
    }

private:
    static void received(double, std::vector<unsigned char>* bytes, void* sink)
    {
        // Runs on RtMidi's input thread, so the sink's receive is called from there and not from
        // the thread that opened the port.
        if (bytes == nullptr || bytes->empty() || shortMessageLength((*bytes)[0]) == 0) return;
        uint32_t message = 0;
        // Packs the bytes in the order send unpacks them: 90 3C 64 becomes 0x643C90. Missing data
        // bytes stay zero and anything past the third is ignored.
        for (size_t i = 0; i < bytes->size() && i < 3; ++i) message |= uint32_t{(*bytes)[i]} << (8 * i);
        static_cast<InputSink*>(sink)->receive(message);
    }

    std::unique_ptr<RtMidiIn> in_;
};

MMRESULT openOutput(const std::string& portName, std::unique_ptr<OutputPort>& port)
{
    auto out = makeClient<RtMidiOut>();
    if (!out) return MMSYSERR_BADDEVICEID;
    if (portName.empty()) {
        out->openVirtualPort(VirtualOutName);
    } else {
        // The name is resolved when the port is opened, not when it was listed, so a device that
        // was plugged in again under new numbers is still found and one that has gone gives
        // MMSYSERR_BADDEVICEID.
        int index = findPort(*out, portName);
        if (index < 0) return MMSYSERR_BADDEVICEID;
        out->openPort(static_cast<unsigned>(index), VirtualOutName);
    }
    if (!out->isPortOpen()) return MMSYSERR_ALLOCATED;
    port = std::make_unique<AlsaOutputPort>(std::move(out));
    return MMSYSERR_NOERROR;
}

// Mirrors openOutput; `port` is assigned only on success, so a caller's pointer is untouched after
// an error.
MMRESULT openInput(const std::string& portName, InputSink& sink, std::unique_ptr<InputPort>& port)
{
    auto in = makeClient<RtMidiIn>();
    if (!in) return MMSYSERR_BADDEVICEID;
    if (portName.empty()) {
        in->openVirtualPort(VirtualInName);
    } else {
        int index = findPort(*in, portName);
        if (index < 0) return MMSYSERR_BADDEVICEID;
        in->openPort(static_cast<unsigned>(index), VirtualInName);
    }
    if (!in->isPortOpen()) return MMSYSERR_ALLOCATED;
    port = std::make_unique<AlsaInputPort>(std::move(in), sink);
    return MMSYSERR_NOERROR;
}

// The client made here lives only for the listing. Without one the list is empty, which callers
// can't tell from having no devices.
template <typename RtMidiApi>
std::vector<std::string> portNames()
{
    std::vector<std::string> names;
    auto api = makeClient<RtMidiApi>();
    if (!api) return names;
    unsigned count = api->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = stableName(api->getPortName(i));
        // RtMidi gives an empty name for a port that vanished after the count was taken, so such
        // entries are skipped.
        if (!name.empty() && !isOwnPort(name)) names.push_back(name);
    }
    return names;
}

}  // namespace

// Also false when the device exists but the user may not both read and write it.
bool alsaSequencerAvailable()
{
    // Checked first so that a machine without the sequencer gets no library noise.
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

void appendAlsaDevices(DeviceLists& lists)
{
    if (!alsaSequencerAvailable()) return;
    // Each entry captures its name by value, because the opener runs long after this loop's list
    // is gone.
    for (const std::string& name : portNames<RtMidiOut>()) {
        lists.outputs.push_back(
            {NamePrefix + name, [name](std::unique_ptr<OutputPort>& port) { return openOutput(name, port); }});
    }
    for (const std::string& name : portNames<RtMidiIn>()) {
        lists.inputs.push_back({NamePrefix + name, [name](InputSink& sink, std::unique_ptr<InputPort>& port) {
                                    return openInput(name, sink, port);
                                }});
    }
}

void appendVirtualPorts(DeviceLists& lists)
{
    // Exactly one backend supplies the virtual ports, so the two names aren't listed twice when
    // ALSA and JACK are both present.
    if (!alsaSequencerAvailable()) {
        appendJackVirtualPorts(lists);
        return;
    }
    lists.outputs.push_back({VirtualOutName, [](std::unique_ptr<OutputPort>& port) { return openOutput("", port); }});
    lists.inputs.push_back(
        {VirtualInName, [](InputSink& sink, std::unique_ptr<InputPort>& port) { return openInput("", sink, port); }});
}

}  // namespace platform::midi
