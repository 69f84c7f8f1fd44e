// rvtool devices: the MIDI outputs (the built-in synthesizer, id -1, first) and inputs, one per
// line with their ids, as the device dialog lists them; an output that sounds its messages a
// fixed time after they are due tells that latency.
#include <cstdio>

#include "platform/midi_services.h"
#include "rvtool/command_registry.h"

namespace rvtool {
namespace {

void printOutput(int32_t id, const char* name)
{
    const uint32_t latency = platform::midiOutGetDevLatency(id);
    if (latency > 0)
        std::printf("output\t%d\t%s\tlatency %u us\n", id, name, latency);
    else
        std::printf("output\t%d\t%s\n", id, name);
}

int runDevices()
{
    const uint32_t outputs = platform::midiOutGetNumDevs();
    platform::MidiOutCaps outCaps{};
    if (platform::midiOutGetDevCapsA(platform::MIDI_MAPPER, &outCaps) == platform::MMSYSERR_NOERROR)
        printOutput(platform::MIDI_MAPPER, outCaps.szPname);
    for (uint32_t id = 0; id < outputs; ++id)
        if (platform::midiOutGetDevCapsA(int32_t(id), &outCaps) == platform::MMSYSERR_NOERROR)
            printOutput(int32_t(id), outCaps.szPname);
    const uint32_t inputs = platform::midiInGetNumDevs();
    platform::MidiInCaps inCaps{};
    for (uint32_t id = 0; id < inputs; ++id)
        if (platform::midiInGetDevCapsA(int32_t(id), &inCaps) == platform::MMSYSERR_NOERROR)
            std::printf("input\t%u\t%s\n", id, inCaps.szPname);
    return ExitSuccess;
}

CommandRun defineDevices(CommandOptions&) { return runDevices; }

const Command DevicesCommand{"devices", "", "The MIDI outputs and inputs with their ids", defineDevices};

}  // namespace

const Command& devicesCommand() { return DevicesCommand; }
}  // namespace rvtool
