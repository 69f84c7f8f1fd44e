/*
 * Turns the device names kept in the settings into open MIDI handles. A find step copies the
 * stored name into the shared NameBuffer and compares it with the product names in id order; the
 * open step passes the id to the platform and stores the handle in the engine state only on
 * success. The find steps also refresh the clock and thru switches, so they have effects even when
 * no device matches. ShowDeviceError writes to the same NameBuffer, so a name in it lasts only
 * until the next search or error.
 */
#include "engine/devices.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "engine/engine_callbacks.h"
#include "engine/engine_state.h"
#include "platform/device_name.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "platform/timer_services.h"
#include "platform/window_messages.h"

namespace engine {

namespace {

struct DeviceErrorText {
    uint32_t code;
    const char* text;
};

constexpr DeviceErrorText DeviceErrorTexts[] = {
    {2, "Specified device ID is out of range."},
    {4, "Specified device is already allocated."},
    {7, "Unable to allocate or lock memory."},
    {66, "Midi Mapper has no map."},
    {68, "Midi Mapper is not installed."},
    {100, "No Timer capabilities. Library won't be configured."},
    {101, "I'm already playing!"},
    {102, "I'm not playing!"},
};
constexpr const char* GeneralDeviceError = "General error opening device.";
constexpr const char* ErrorCaption = "Error";
constexpr const char* DeviceErrorCaption = "Tarvenoli - Error";
constexpr const char* NoOutputText = "Invalid or no output device installed!";
constexpr const char* NoInputText = "Invalid or no input device installed!";
// Must equal the code of the timer entry in DeviceErrorTexts, or the box would show the general
// text instead.
constexpr uint16_t TimerCapsError = 100;
constexpr const char* NoAudioText =
    "The built-in synthesizer cannot reach an audio device (PipeWire, PulseAudio, ALSA or JACK), so it "
    "would play nothing. Choose another output device with Midi Configure.";

// Said in a box once a run; later openings that fail the same way leave a line on stderr.
void showSynthesizerWithoutAudio()
{
    // The exchange below sets this before the box opens, so a second failure while the box is
    // still up goes to stderr instead of opening another.
    static std::atomic<bool> told{false};
    const std::string text = std::string(deviceErrorText(platform::MIDIERR_NODEVICE)) + "\n" + NoAudioText;
    if (told.exchange(true))
        std::fprintf(stderr, "%s\n", NoAudioText);
    else
        platform::showMessageBox(text, DeviceErrorCaption, platform::MessageIcon::Warning);
}

void setNameBuffer(std::string_view text)
{
    // Cut as the device lists cut product names, so a long stored name still finds its device.
    char* buffer = engineState().NameBuffer;
    // One byte is kept back for the NUL, and the cut falls between whole characters, so the result
    // can be slightly shorter than the limit.
    const std::string_view kept = platform::wholeCharactersOf(text, NameBufferSize - 1);
    std::memcpy(buffer, kept.data(), kept.size());
    buffer[kept.size()] = '\0';
}

// Reads a stored device name into NameBuffer; false when the key or the value is missing.
bool loadStoredName(const char* valueName)
{
    // On either failure the buffer keeps its earlier text, so a caller must not go on to compare
    // names after false.
    if (!platform::settingsKeyExists(platform::MidiSettingsKey)) return false;
    const std::optional<std::string> name = platform::readSetting(platform::MidiSettingsKey, valueName);
    if (!name) return false;
    setNameBuffer(*name);
    return true;
}

bool sameName(const char* productName)
{
    // The buffer's NUL lies within the compared length, so this is an exact, case-sensitive match:
    // a device whose name merely begins with the stored text does not count.
    return std::strncmp(productName, engineState().NameBuffer, NameBufferSize) == 0;
}

}  // namespace

const char* deviceErrorText(uint32_t code)
{
    for (const DeviceErrorText& entry : DeviceErrorTexts)
        if (entry.code == code) return entry.text;
    return GeneralDeviceError;
}

void ShowDeviceError(uint32_t code)
{
    // Overwrites the stored device name, so a search has to load it again first, as both find
    // functions do.
    setNameBuffer(deviceErrorText(code));
    platform::showMessageBox(engineState().NameBuffer, DeviceErrorCaption, platform::MessageIcon::Warning);
}

uint32_t FindOutputDevice()
{
    EngineState& state = engineState();
    // Read before the name, so the clock switch follows the settings even when no output is
    // stored. A missing value, or one other than "ON", turns it off.
    state.ClockEnabled.store(platform::readSetting(platform::MidiSettingsKey, "Send MIDI Clock") == "ON",
                             std::memory_order_relaxed);
    if (!loadStoredName("Output")) return NO_DEVICE;
    const uint32_t count = platform::midiOutGetNumDevs();
    platform::MidiOutCaps caps{};
    if (platform::midiOutGetDevCapsA(platform::MIDI_MAPPER, &caps) == platform::MMSYSERR_NOERROR)
        state.MapperListed = 1;
    // The ids are signed because the mapper is -1; compared as unsigned, it would exceed the count
    // and the loop would not run. With two devices and the mapper listed, the order is -1, 0, 1,
    // and the first matching name wins.
    for (int32_t id = state.MapperListed ? platform::MIDI_MAPPER : 0; id < int32_t(count); ++id) {
        if (platform::midiOutGetDevCapsA(id, &caps) == platform::MMSYSERR_NOERROR && sameName(caps.szPname))
            return uint32_t(id);
    }
    return NO_DEVICE;
}

uint32_t FindInputDevice()
{
    EngineState& state = engineState();
    // Cleared first, so without a stored input name thru stays off whatever its own setting says.
    state.ThruEnabled.store(0, std::memory_order_relaxed);
    if (!loadStoredName("Input")) return NO_DEVICE;
    if (platform::readSetting(platform::MidiSettingsKey, "Midi Thru") == "ON")
        state.ThruEnabled.store(1, std::memory_order_relaxed);
    const uint32_t count = platform::midiInGetNumDevs();
    platform::MidiInCaps caps{};
    // Of several inputs with the same product name the lowest id is taken; one whose capabilities
    // cannot be read is passed over.
    for (int32_t id = 0; id < int32_t(count); ++id) {
        if (platform::midiInGetDevCapsA(id, &caps) == platform::MMSYSERR_NOERROR && sameName(caps.szPname))
            return uint32_t(id);
    }
    return NO_DEVICE;
}

int OpenOutputDevice()
{
    const uint32_t id = FindOutputDevice();
    if (id == NO_DEVICE) {
        platform::showMessageBox(NoOutputText, ErrorCaption);
        return 0;
    }
    // Notification goes to the frame, as the active window; it is never used.
    platform::HMIDIOUT handle = nullptr;
    const uintptr_t window = uintptr_t(platform::findWindow(FrameClassName));
    // The cast turns the mapper's id back into -1 after its trip through the unsigned return
    // value.
    const platform::MMRESULT result = platform::midiOutOpen(&handle, int32_t(id), window, 0, platform::CALLBACK_WINDOW);
    if (result != platform::MMSYSERR_NOERROR) {
        // The code alone may have another cause, so the text about missing audio appears only when
        // the synthesizer itself reports that it has none.
        if (result == platform::MIDIERR_NODEVICE && platform::midiSynthesizerWithoutAudio())
            showSynthesizerWithoutAudio();
        else
            ShowDeviceError(result);
        return 0;
    }
    // Reached only after a successful open, so a failed one leaves the earlier value in place.
    engineState().outputDevice.store(handle, std::memory_order_relaxed);
    return 1;
}

int OpenInputDevice()
{
    const uint32_t id = FindInputDevice();
    if (id == NO_DEVICE) {
        platform::showMessageBox(NoInputText, ErrorCaption);
        return 0;
    }
    platform::HMIDIIN handle = nullptr;
    // MidiRecFunc is registered here, before the handle is stored below, so a call that arrives
    // during the opening finds inputDevice not yet updated.
    const platform::MMRESULT result =
        platform::midiInOpen(&handle, int32_t(id), MidiRecFunc, 0, platform::CALLBACK_FUNCTION);
    if (result != platform::MMSYSERR_NOERROR) {
        ShowDeviceError(result);
        return 0;
    }
    engineState().inputDevice = handle;
    return 1;
}

uint16_t ChooseTimerResolution()
{
    platform::TimeCaps caps{};
    if (platform::timeGetDevCaps(&caps) != platform::TIMERR_NOERROR) {
        ShowDeviceError(TimerCapsError);
        return 0;
    }
    // A smallest period of 0 is raised to 1, and the largest supported period caps the result:
    // limits of 5 and 1000 give 5, limits of 0 and 1000 give 1.
    const uint32_t resolution = std::min(std::max(caps.periodMin, 1u), caps.periodMax);
    // Without this cap the cast would wrap: 65536 would become 0, the value that reports failure.
    return uint16_t(std::min(resolution, 0xFFFFu));
}

}  // namespace engine
