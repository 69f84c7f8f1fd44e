#pragma once
// The library's one state record. The UI thread starts and stops playback; the timer thread
// steps; the MIDI input thread records. Whatever two of them touch is an atomic with relaxed
// order, and the caller's memory is read through std::atomic_ref the way the document writes it.

#include <atomic>
#include <cstdint>

#include "engine/groove.h"
#include "engine/hit_queue.h"
#include "engine/note_rules.h"
#include "engine/step_schedule.h"
#include "platform/midi_services.h"

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace engine {

constexpr uint32_t NO_DEVICE = 9000;
constexpr int NameBufferSize = 80;
constexpr const char* FrameClassName = "Vamelko";

// Column, line and pattern limits of the caller's blocks.
constexpr int StoreLines = 25;
constexpr int StoreColumns = 64;
constexpr int StorePatternBytes = StoreLines * StoreColumns;
constexpr int MaxMeasurePositions = 64;
// The DrumKit block: 12-byte records, the 16-bit key at offset 10; a line sounds its low byte.
constexpr int DrumKitRecordSize = 12;
constexpr int DrumKitKeyOffset = 10;

// The ten arguments of the last accepted rvPlayBack. Written by the UI thread only while
// nothing plays; the timer thread reads them after its timer started, the input thread after
// midiInStart. channel is read by the input thread, so it is atomic too.
struct PlaybackValues {
    const uint8_t* patternStore = nullptr;
    const uint8_t* drumKit = nullptr;
    uint16_t division = 0;
    uint16_t mode = 0;
    const int32_t* patternIndex = nullptr;
    std::atomic<uint16_t> channel{0};
    uint16_t beatsPerMeasure = 0;
    const int32_t* stepTable = nullptr;
    const int8_t* songPlayBuffer = nullptr;
    int32_t songStart = 0;
};

// Where the running playback stands on its schedule, in ticks of the clock that drives it. Set
// by rvPlayBack before that clock starts, then that clock's own (rvStopPlay reads it once the
// clock is gone).
struct RunState {
    // The schedule starts at the clock's first call, so a slow start delays the run, not its first steps.
    bool started = false;
    // Driven by the output's own sample clock (ticks are frames) instead of the timer thread (ns).
    bool periodClock = false;
    StepSchedule schedule;
    uint64_t nextStep = 0;
    uint64_t nextClock = 0;
    // Steps between two MIDI clock ticks, in schedule units; 0 when no clock is sent.
    uint64_t clockSpacing = 0;
    // The last event sent: a new tempo holds from it on.
    uint64_t lastUnit = 0;
    int64_t lastDue = 0;
    // The output's fixed latency: a late step that still lands in time is played, not skipped.
    int64_t latency = 0;
    // The song's last step has played: the run ends when that step's time is over, at the bar line.
    bool songOver = false;
    // The run's end sent the clock's Stop itself, at the bar line.
    bool clockStopped = false;
    // Tempo x division of the timebase master whose transport the run follows; 0: the run
    // plays at StepsPerMinute.
    uint32_t masterStepsPerMinute = 0;
    // The groove's hits that fall after their step's own time, until they are due.
    HitQueue pending;
    // How far the run has played: nothing is due before it any more (a step computed ahead of its
    // grid time places no hit before it, nor before the run's start).
    int64_t reached = 0;
    // Pattern and record modes: how often the step cursor wrapped, the groove's loop count.
    uint32_t patternLoop = 0;
    // The groove lead of the next step and the settings it was worked out from, for the step and
    // pattern they were read for.
    struct Lead {
        uint64_t step = ~uint64_t(0);
        int32_t pattern = -1;
        PatternGrooveView view;
        int64_t ticks = 0;
    } lead;
};

struct EngineState {
    void* moduleInstance = nullptr;
    std::atomic<platform::HMIDIOUT> outputDevice{};
    platform::HMIDIIN inputDevice{};
    char NameBuffer[NameBufferSize] = {};
    int32_t MapperListed = 0;
    std::atomic<int32_t> ThruEnabled{0};
    std::atomic<int32_t> ClockEnabled{0};
    std::atomic<int32_t> Playing{0};
    std::atomic<int32_t> InputOpen{0};
    std::atomic<int32_t> FirstStepDone{0};
    uint16_t TimerResolution = 0;
    std::atomic<uint32_t> TimerId{0};
    std::atomic<uint32_t> StepPeriod{0};
    // Tempo x division of the last rvSetTiming: what the schedule plays at.
    std::atomic<uint32_t> StepsPerMinute{0};
    PlaybackValues playback;
    std::atomic<const int32_t*> StepCursor{nullptr};
    std::atomic<const int8_t*> SongCursor{nullptr};
    RunState run;
    // The document's groove (rvSetGroove), or none.
    std::atomic<const GrooveBlock*> groove{nullptr};
    // Set while rvStopPlay runs, so that a stop from the timer thread at a song's end and one
    // from the UI thread never both close the devices, and no start slips in between.
    std::atomic<bool> stopping{false};
};

EngineState& engineState();

// --- reads of the caller's memory (relaxed, as the document writes them) ---

template <typename T>
inline T loadShared(const T* address)
{
    return std::atomic_ref<T>(*const_cast<T*>(address)).load(std::memory_order_relaxed);
}

// The state's StepsPerMinute, or a step every millisecond (as a step period of 0) before any
// rvSetTiming.
uint32_t scheduledStepsPerMinute(const EngineState& state);

// The time of the schedule in ns: CLOCK_MONOTONIC, or a test clock.
int64_t engineNow();

// A short message as midiOutShortMsg takes it: status | data1 << 8 | data2 << 16.
inline uint32_t packShortMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    return uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16;
}

// Sends one short message on the open output device, at once or as due at dueNs.
void sendShort(uint8_t status, uint8_t data1, uint8_t data2);
void sendShortAt(uint8_t status, uint8_t data1, uint8_t data2, int64_t dueNs);
void sendMessageAt(uint32_t message, int64_t dueNs);

// Posts to the frame window, looked up afresh by its class name; lost when there is none.
void postToFrame(uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace engine

#pragma GCC visibility pop
