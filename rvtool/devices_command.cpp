// rvtool devices: the MIDI outputs (the built-in synthesizer, id -1, first) and inputs, one per
// line with their ids, as the device dialog lists them.
#include <cstdio>

#include "platform/midi_services.h"
#include "rvtool/command_registry.h"

namespace rvtool {
namespace {

int runDevices()
{
    const uint32_t outputs = platform::midiOutGetNumDevs();
    platform::MidiOutCaps outCaps{};
    if (platform::midiOutGetDevCapsA(platform::MIDI_MAPPER, &outCaps) == platform::MMSYSERR_NOERROR)
        std::printf("output\t%d\t%s\n", platform::MIDI_MAPPER, outCaps.szPname);
    for (uint32_t id = 0; id < outputs; ++id)
        if (platform::midiOutGetDevCapsA(int32_t(id), &outCaps) == platform::MMSYSERR_NOERROR)
            std::printf("output\t%u\t%s\n", id, outCaps.szPname);
    const uint32_t inputs = platform::midiInGetNumDevs();
    platform::MidiInCaps inCaps{};
    for (uint32_t id = 0; id < inputs; ++id)
        if (platform::midiInGetDevCapsA(int32_t(id), &inCaps) == platform::MMSYSERR_NOERROR)
            std::printf("input\t%u\t%s\n", id, inCaps.szPname);
    return ExitSuccess;
}

CommandRun defineDevices(CLI::App&) { return runDevices; }

const CommandRegistrar registrar({"devices", "", "The MIDI outputs and inputs with their ids", defineDevices});

}  // namespace
}  // namespace rvtool
