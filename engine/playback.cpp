// Timed playback: steps and MIDI clock ticks on one exact schedule from the start of the run.
// Each event is sent with its due time, so a device that places messages in time plays them
// where they belong even when the timer thread wakes a little late.
//
// After a stall longer than a step, the steps that are over (the next one is due as well, and
// the output's latency cannot place them in time any more) are skipped: their notes would be
// cut at once by the next step's All Notes Off, and a burst of stale hits is worse than a gap.
// The cursor and the song still move through them, so everything after the stall is on the
// schedule. Clock ticks are never skipped: a device that follows the clock counts them.
#include <algorithm>

#include "engine/engine_callbacks.h"
#include "engine/engine_state.h"
#include "platform/timer_services.h"

namespace engine {

namespace {

constexpr uint8_t AllNotesOffController = 0x7B;
constexpr uint8_t MidiClock = 0xF8;
constexpr uint8_t ClockStart = 0xFA;
constexpr uint8_t ClockContinue = 0xFB;
constexpr uint8_t SongPositionPointer = 0xF2;
constexpr uint32_t SixteenthsPerBeat = 4;
constexpr uint32_t LargestSongPosition = 0x3FFF;

uint8_t noteOnStatus(uint16_t channel) { return uint8_t(channel + 0x8F); }
uint8_t controlChangeStatus(uint16_t channel) { return uint8_t(channel + 0xAF); }

// Division x BeatsPerMeasure, kept within the StepTable's 64 entries and at least 1.
int measurePositions(const PlaybackValues& values)
{
    const int positions = int(values.division) * int(values.beatsPerMeasure);
    return positions < 1 ? 1 : (positions > MaxMeasurePositions ? MaxMeasurePositions : positions);
}

bool ownTimer(uint32_t timerId) { return timerId == engineState().TimerId.load(std::memory_order_acquire); }

void sendAllNotesOff(const PlaybackValues& values, int64_t dueNs)
{
    sendShortAt(controlChangeStatus(values.channel.load(std::memory_order_relaxed)), AllNotesOffController, 0, dueNs);
}

// The note-ons of every filled cell of column K of pattern P, lines 0 to 24 in order. A
// pattern or column outside the store sounds nothing rather than reading past it.
void sendColumn(const PlaybackValues& values, int32_t pattern, int32_t column, int64_t dueNs)
{
    if (pattern < 0 || pattern >= StorePatterns || column < 0 || column >= StoreColumns) return;
    const uint8_t status = noteOnStatus(values.channel.load(std::memory_order_relaxed));
    const uint8_t* cells = values.patternStore + pattern * StorePatternBytes + column;
    for (int line = 0; line < StoreLines; ++line) {
        const uint8_t velocity = loadShared(cells + line * StoreColumns);
        if (velocity == 0) continue;
        const auto* key =
            reinterpret_cast<const uint16_t*>(values.drumKit + line * DrumKitRecordSize + DrumKitKeyOffset);
        sendShortAt(status, uint8_t(loadShared(key) & 0xFF), velocity, dueNs);
    }
}

void postBeatIfDue(const PlaybackValues& values, int32_t pattern, int32_t column)
{
    const int32_t division = values.division;
    if (division == 0 || column / division * division != column) return;
    const uint32_t beat = uint32_t(column / division + 1) & 0xFFFF;
    const uint32_t number = uint32_t(pattern + 1) & 0xFFFF;
    postToFrame(WM_ENGINE_BEAT, 0, intptr_t(beat | number << 16));
}

// One step of pattern and record modes; a skipped step only moves the cursor.
void playPatternStep(int64_t dueNs, bool skipped)
{
    EngineState& state = engineState();
    const PlaybackValues& values = state.playback;
    const int32_t* cursor = state.StepCursor.load(std::memory_order_relaxed);
    if (state.FirstStepDone.load(std::memory_order_relaxed)) ++cursor;
    state.FirstStepDone.store(1, std::memory_order_relaxed);
    if (cursor - values.stepTable > measurePositions(values) - 1) cursor = values.stepTable;
    state.StepCursor.store(cursor, std::memory_order_relaxed);
    if (skipped) return;

    sendAllNotesOff(values, dueNs);
    const int32_t pattern = loadShared(values.patternIndex);
    const int32_t column = loadShared(cursor);
    sendColumn(values, pattern, column, dueNs);
    const uint32_t step = (uint32_t(column) & 0xFFFF) | (uint32_t(pattern) & 0xFFFF) << 16;
    postToFrame(WM_ENGINE_STEP, 0, intptr_t(step));
    postBeatIfDue(values, pattern, column);
}

// One step of song mode; false when the song has ended and playback stopped.
bool playSongStep(int64_t dueNs, bool skipped)
{
    EngineState& state = engineState();
    const PlaybackValues& values = state.playback;
    const int8_t* songCursor = state.SongCursor.load(std::memory_order_relaxed);
    const int8_t pattern = loadShared(songCursor);
    // A song whose first entry is already its end: stop before sounding anything.
    if (pattern < 0) {
        rvStopPlay();
        return false;
    }
    const int32_t* cursor = state.StepCursor.load(std::memory_order_relaxed);
    if (!skipped) {
        sendAllNotesOff(values, dueNs);
        const int32_t column = loadShared(cursor);
        sendColumn(values, pattern, column, dueNs);
        postBeatIfDue(values, pattern, column);
    }

    ++cursor;
    if (cursor - values.stepTable > measurePositions(values) - 1) {
        cursor = values.stepTable;
        ++songCursor;
        state.SongCursor.store(songCursor, std::memory_order_relaxed);
        if (loadShared(songCursor) < 0) {
            state.StepCursor.store(cursor, std::memory_order_relaxed);
            rvStopPlay();
            return false;
        }
    }
    state.StepCursor.store(cursor, std::memory_order_relaxed);
    return true;
}

// The run's schedule from now, and what a device following the MIDI clock needs to start:
// Start from the top, or the song position (in sixteenths) and Continue from a later measure.
void startRun(int64_t nowNs)
{
    EngineState& state = engineState();
    RunState& run = state.run;
    run.started = true;
    run.schedule.start(nowNs, scheduledStepsPerMinute());
    run.lastUnit = 0;
    run.lastDueNs = nowNs;
    if (run.clockSpacing == 0) return;
    const PlaybackValues& values = state.playback;
    if (values.mode == PLAY_SONG && values.songStart > 0) {
        const uint32_t position =
            std::min(uint32_t(values.songStart) * values.beatsPerMeasure * SixteenthsPerBeat, LargestSongPosition);
        sendShortAt(SongPositionPointer, uint8_t(position & 0x7F), uint8_t(position >> 7), nowNs);
        sendShortAt(ClockContinue, 0, 0, nowNs);
    } else {
        sendShortAt(ClockStart, 0, 0, nowNs);
    }
}

// Plays every event due by nowNs in schedule order (a clock tick before a step it meets) and
// gives the next one's due time, or NoDeadline once playback has stopped.
int64_t playDue(int64_t nowNs, bool song)
{
    EngineState& state = engineState();
    RunState& run = state.run;
    if (!state.Playing.load(std::memory_order_acquire)) return platform::NoDeadline;
    if (!run.started) startRun(nowNs);
    if (const uint32_t rate = scheduledStepsPerMinute(); rate != run.schedule.stepsPerMinute())
        run.schedule.retime(run.lastUnit, rate);
    for (;;) {
        const uint64_t stepUnit = run.nextStep * UnitsPerStep;
        const bool clockTick = run.clockSpacing != 0 && run.nextClock * run.clockSpacing <= stepUnit;
        const uint64_t unit = clockTick ? run.nextClock * run.clockSpacing : stepUnit;
        const int64_t due = run.schedule.dueAt(unit);
        if (due > nowNs) return due;
        run.lastUnit = unit;
        run.lastDueNs = due;
        if (clockTick) {
            sendShortAt(MidiClock, 0, 0, due);
            ++run.nextClock;
            continue;
        }
        ++run.nextStep;
        const bool over = due + run.latencyNs < nowNs && run.schedule.dueAt(run.nextStep * UnitsPerStep) <= nowNs;
        if (song) {
            if (!playSongStep(due, over)) return platform::NoDeadline;
        } else {
            playPatternStep(due, over);
        }
    }
}

}  // namespace

int64_t playbackDeadline(uint32_t timerId, uintptr_t song)
{
    // Until rvPlayBack has recorded the id (it then wakes the timer), nothing is due: a song
    // that ends on its first event then always kills the timer that runs it.
    return ownTimer(timerId) ? playDue(engineNow(), song != 0) : platform::NoDeadline;
}

}  // namespace engine

void TimerFunc(uint32_t timerId, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    if (engine::ownTimer(timerId)) engine::playDue(engine::engineNow(), false);
}

void TimerFuncSong(uint32_t timerId, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    if (engine::ownTimer(timerId)) engine::playDue(engine::engineNow(), true);
}
