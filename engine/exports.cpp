// The exported operations. They run on the UI thread; rvStopPlay also runs on the timer
// thread when a song ends.
#include "engine/pelosyn.h"

#include <algorithm>

#include "engine/devices.h"
#include "engine/engine_callbacks.h"
#include "engine/engine_state.h"
#include "engine/engine_test_seam.h"
#include "engine/playback_clocks.h"
#include "engine/transport_follow.h"
#include "platform/companion_library.h"
#include "platform/timer_services.h"
#include "platform/window_messages.h"

namespace engine {

namespace {
std::atomic<bool> manualTimer{false};
// The song that plays was armed for the transport: it started, or waits to, in JACK's cycle.
std::atomic<bool> armed{false};

// Playing, or a stop still closing the devices: nothing may open them now.
bool busy()
{
    const EngineState& state = engineState();
    return state.Playing.load(std::memory_order_acquire) || state.stopping.load(std::memory_order_acquire);
}

void closeOutputDevice()
{
    platform::midiOutClose(engineState().outputDevice.exchange(nullptr, std::memory_order_relaxed));
}

constexpr uint8_t ClockStop = 0xFC;

// A run that starts at its clock's first call (see playback), on the open output.
void prepareRun(const PlaybackValues& values)
{
    EngineState& state = engineState();
    RunState& run = state.run;
    run.started = false;
    run.periodClock = false;
    run.nextStep = 0;
    run.nextClock = 0;
    run.masterStepsPerMinute = 0;
    run.latency = int64_t(platform::midiOutGetLatency(state.outputDevice.load(std::memory_order_relaxed))) * 1000;
    // Clock ticks every Division / 24 steps; schedule units are twenty-fourths of a step.
    const bool clock = state.ClockEnabled.load(std::memory_order_relaxed) && values.division != 0;
    run.clockSpacing = clock ? uint64_t(values.division) * UnitsPerStep / ClocksPerBeat : 0;
}

// After the last event of the run, for a device that follows the clock, unless the song's end
// sent it at the bar line. A sample clock has placed its last event already, in a period before
// the one this lands in.
void stopRun()
{
    const RunState& run = engineState().run;
    if (!run.started || run.clockSpacing == 0 || run.clockStopped) return;
    const int64_t now = engineNow();
    sendShortAt(ClockStop, 0, 0, run.periodClock ? now : std::max(now, run.lastDue));
}

void storePlaybackValues(const uint8_t* patternStore, const void* kit, uint32_t division, uint32_t mode,
                         const int32_t* patternIndex, uint32_t channel, uint32_t beatsPerMeasure,
                         const int32_t* stepTable, const int8_t* songPlayBuffer, int32_t songStart)
{
    PlaybackValues& values = engineState().playback;
    values.patternStore = patternStore;
    values.drumKit = static_cast<const uint8_t*>(kit);
    values.division = uint16_t(division);
    values.mode = uint16_t(mode);
    values.patternIndex = patternIndex;
    values.channel.store(uint16_t(channel), std::memory_order_relaxed);
    values.beatsPerMeasure = uint16_t(beatsPerMeasure);
    values.stepTable = stepTable;
    values.songPlayBuffer = songPlayBuffer;
    values.songStart = songStart;
}

// Playing on the open output from the stored values; false when an armed song cannot wait on
// the output's own clock (nothing plays then).
bool enterPlayback(bool arming)
{
    EngineState& state = engineState();
    const PlaybackValues& values = state.playback;
    state.Playing.store(1, std::memory_order_release);
    state.TimerResolution = ChooseTimerResolution();
    platform::timeBeginPeriod(state.TimerResolution);
    state.StepCursor.store(values.stepTable, std::memory_order_relaxed);
    state.SongCursor.store(values.songPlayBuffer + values.songStart, std::memory_order_relaxed);
    prepareRun(values);
    if (manualTimer.load(std::memory_order_relaxed)) return !arming;
    // A JACK output's own clock runs the steps; the timer thread then only relays its posts.
    armed.store(arming, std::memory_order_release);
    if (!startSampleClock(values.mode == PLAY_SONG && followingTransport(), arming) && arming) return false;
    const uint32_t timer = platform::timeSetDeadlineEvent(playbackDeadline, values.mode == PLAY_SONG ? 1 : 0);
    state.TimerId.store(timer, std::memory_order_release);
    platform::timeWakeEvent(timer);
    return true;
}

// rvStopPlay, which tells the program; a song armed and withdrawn again is stopped quietly.
void leavePlayback(bool announce)
{
    EngineState& state = engineState();
    if (!state.Playing.load(std::memory_order_acquire) || state.stopping.exchange(true, std::memory_order_acq_rel))
        return;
    if (state.InputOpen.load(std::memory_order_relaxed)) {
        platform::midiInStop(state.inputDevice);
        platform::midiInReset(state.inputDevice);
        platform::midiInClose(state.inputDevice);
        state.inputDevice = nullptr;
    }
    state.Playing.store(0, std::memory_order_release);
    state.FirstStepDone.store(0, std::memory_order_relaxed);
    state.InputOpen.store(0, std::memory_order_relaxed);
    // From inside the timer's own callback (a song's end) this returns at once.
    if (!manualTimer.load(std::memory_order_relaxed))
        platform::timeKillEvent(state.TimerId.exchange(0, std::memory_order_relaxed));
    stopSampleClock();
    platform::timeEndPeriod(state.TimerResolution);
    stopRun();
    closeOutputDevice();
    armed.store(false, std::memory_order_release);
    state.stopping.store(false, std::memory_order_release);
    if (announce) platform::broadcastMessage(WM_ENGINE_STOPPED, 0, 0);
}

// The output of the settings, opened without a message box; false when it is none or the
// synthesizer (whose clock is the timer's).
bool openOutputQuietly()
{
    const uint32_t id = FindOutputDevice();
    if (id == NO_DEVICE || int32_t(id) == platform::MIDI_MAPPER) return false;
    platform::HMIDIOUT handle = nullptr;
    if (platform::midiOutOpen(&handle, int32_t(id), 0, 0, platform::CALLBACK_NULL) != platform::MMSYSERR_NOERROR)
        return false;
    engineState().outputDevice.store(handle, std::memory_order_relaxed);
    return true;
}
}  // namespace

void setManualTimer(bool manual) { manualTimer.store(manual, std::memory_order_relaxed); }

bool armSong(const uint8_t* patternStore, const void* kit, uint32_t division, const int32_t* patternIndex,
             uint32_t channel, uint32_t beatsPerMeasure, const int32_t* stepTable, const int8_t* songPlayBuffer)
{
    disarmSong();
    if (!followingTransport() || busy()) return false;
    storePlaybackValues(patternStore, kit, division, PLAY_SONG, patternIndex, channel, beatsPerMeasure, stepTable,
                        songPlayBuffer, 0);
    if (!openOutputQuietly()) return false;
    if (enterPlayback(true)) return true;
    leavePlayback(false);
    return false;
}

void disarmSong()
{
    if (armed.load(std::memory_order_acquire) && withdrawArmedSong()) leavePlayback(false);
}

ArmedSong armedSong()
{
    if (!armed.load(std::memory_order_acquire)) return ArmedSong::None;
    return armedSongWaiting() ? ArmedSong::Waiting : ArmedSong::Playing;
}

}  // namespace engine

using namespace engine;

void rvSendMidiEvent(uint32_t status, uint32_t data1, uint32_t data2)
{
    // A song armed for the transport holds the output open; until it starts, nothing plays.
    if (armedSongWaiting()) {
        sendShort(uint8_t(status), uint8_t(data1), uint8_t(data2));
        return;
    }
    if (busy() || !OpenOutputDevice()) return;
    sendShort(uint8_t(status), uint8_t(data1), uint8_t(data2));
    closeOutputDevice();
}

int rvPlayBack(const uint8_t* patternStore, const void* kit, uint32_t division, uint32_t mode,
               const int32_t* patternIndex, uint32_t channel, uint32_t beatsPerMeasure, const int32_t* stepTable,
               const int8_t* songPlayBuffer, int32_t songStart)
{
    EngineState& state = engineState();
    // What the program asks for now comes before a song that waits for the transport; one that
    // started already plays on, as any playback does.
    disarmSong();
    if (busy()) return 0;
    storePlaybackValues(patternStore, kit, division, mode, patternIndex, channel, beatsPerMeasure, stepTable,
                        songPlayBuffer, songStart);
    if (!OpenOutputDevice()) return 0;
    const bool recording = mode == PLAY_RECORD;
    if (recording) {
        if (!OpenInputDevice()) {
            closeOutputDevice();
            return 0;
        }
        state.InputOpen.store(1, std::memory_order_relaxed);
    }
    enterPlayback(false);
    if (recording) platform::midiInStart(state.inputDevice);
    return 1;
}

void rvStopPlay() { leavePlayback(true); }

void rvSetGroove(const void* grooveBlock)
{
    engineState().groove.store(static_cast<const GrooveBlock*>(grooveBlock), std::memory_order_release);
}

uint32_t rvSetTiming(uint32_t tempo, uint32_t division)
{
    EngineState& state = engineState();
    std::atomic<uint32_t>& period = state.StepPeriod;
    const uint32_t product = (tempo & 0xFFFF) * (division & 0xFFFF);
    // Outside the contract: keep the period that plays now rather than dividing by zero.
    if (product == 0) return period.load(std::memory_order_relaxed);
    const uint32_t stepPeriod = 60000 / product;
    period.store(stepPeriod, std::memory_order_relaxed);
    state.StepsPerMinute.store(product, std::memory_order_relaxed);
    // The sleeping timer takes the new tempo from the next step on.
    if (const uint32_t timer = state.TimerId.load(std::memory_order_acquire); timer != 0)
        platform::timeWakeEvent(timer);
    return stepPeriod;
}

int rvConfigure(void)
{
    // The dialog and Qt Widgets live in libpelosyn_ui: a program with windows has it loaded already.
    using Run = int (*)();
    const auto run = reinterpret_cast<Run>(
        platform::companionSymbol(platform::loadCompanionLibrary("libpelosyn_ui.so"), "pelosynRunDeviceDialog"));
    return run ? run() : 1;
}
