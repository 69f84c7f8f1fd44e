// The two timer callbacks: every millisecond they check the step gate and, when a step is due,
// silence the last step, sound the current column and report the position.
#include "engine/engine_callbacks.h"
#include "engine/engine_state.h"

namespace engine {

namespace {

constexpr uint8_t AllNotesOffController = 0x7B;

uint8_t noteOnStatus(uint16_t channel) { return uint8_t(channel + 0x8F); }
uint8_t controlChangeStatus(uint16_t channel) { return uint8_t(channel + 0xAF); }

// Division x BeatsPerMeasure, kept within the StepTable's 64 entries and at least 1.
int measurePositions(const PlaybackValues& values)
{
    const int positions = int(values.division) * int(values.beatsPerMeasure);
    return positions < 1 ? 1 : (positions > MaxMeasurePositions ? MaxMeasurePositions : positions);
}

bool ownTimer(uint32_t timerId) { return timerId == engineState().TimerId.load(std::memory_order_acquire); }

// The step gate: true when one period has passed since the last step. The last step time
// moves on by one period, so a tick that comes late delays that one step only and the beat
// keeps its place; after a stall of a whole period or more (or a new start) it moves to now.
bool stepDue(std::atomic<uint32_t>& lastStepTime)
{
    const uint32_t last = lastStepTime.load(std::memory_order_relaxed);
    const uint32_t now = engineTime();
    const uint32_t period = engineState().StepPeriod.load(std::memory_order_relaxed);
    const uint32_t elapsed = now - last;
    if (elapsed < period)
        return false;
    lastStepTime.store(elapsed < 2 * period ? last + period : now, std::memory_order_relaxed);
    return true;
}

void sendAllNotesOff(const PlaybackValues& values)
{
    sendShort(controlChangeStatus(values.channel.load(std::memory_order_relaxed)), AllNotesOffController, 0);
}

// The note-ons of every filled cell of column K of pattern P, lines 0 to 24 in order. A
// pattern or column outside the store sounds nothing rather than reading past it.
void sendColumn(const PlaybackValues& values, int32_t pattern, int32_t column)
{
    if (pattern < 0 || pattern >= StorePatterns || column < 0 || column >= StoreColumns)
        return;
    const uint8_t status = noteOnStatus(values.channel.load(std::memory_order_relaxed));
    const uint8_t* cells = values.patternStore + pattern * StorePatternBytes + column;
    for (int line = 0; line < StoreLines; ++line) {
        const uint8_t velocity = loadShared(cells + line * StoreColumns);
        if (velocity == 0)
            continue;
        const auto* key = reinterpret_cast<const uint16_t*>(values.drumKit + line * DrumKitRecordSize + DrumKitKeyOffset);
        sendShort(status, uint8_t(loadShared(key) & 0xFF), velocity);
    }
}

void postBeatIfDue(const PlaybackValues& values, int32_t pattern, int32_t column)
{
    const int32_t division = values.division;
    if (division == 0 || column / division * division != column)
        return;
    const uint32_t beat = uint32_t(column / division + 1) & 0xFFFF;
    const uint32_t number = uint32_t(pattern + 1) & 0xFFFF;
    postToFrame(WM_ENGINE_BEAT, 0, intptr_t(beat | number << 16));
}

void playPatternStep()
{
    EngineState& state = engineState();
    const PlaybackValues& values = state.playback;
    sendAllNotesOff(values);
    const int32_t* cursor = state.StepCursor.load(std::memory_order_relaxed);
    if (state.FirstStepDone.load(std::memory_order_relaxed))
        ++cursor;
    state.FirstStepDone.store(1, std::memory_order_relaxed);
    if (cursor - values.stepTable > measurePositions(values) - 1)
        cursor = values.stepTable;
    state.StepCursor.store(cursor, std::memory_order_relaxed);

    const int32_t pattern = loadShared(values.patternIndex);
    const int32_t column = loadShared(cursor);
    sendColumn(values, pattern, column);
    const uint32_t step = (uint32_t(column) & 0xFFFF) | (uint32_t(pattern) & 0xFFFF) << 16;
    postToFrame(WM_ENGINE_STEP, 0, intptr_t(step));
    postBeatIfDue(values, pattern, column);
}

void playSongStep()
{
    EngineState& state = engineState();
    const PlaybackValues& values = state.playback;
    const int8_t* songCursor = state.SongCursor.load(std::memory_order_relaxed);
    const int8_t pattern = loadShared(songCursor);
    // A song whose first entry is already its end: stop before sounding anything.
    if (pattern < 0) {
        rvStopPlay();
        return;
    }
    sendAllNotesOff(values);
    const int32_t* cursor = state.StepCursor.load(std::memory_order_relaxed);
    const int32_t column = loadShared(cursor);
    sendColumn(values, pattern, column);
    postBeatIfDue(values, pattern, column);

    ++cursor;
    if (cursor - values.stepTable > measurePositions(values) - 1) {
        cursor = values.stepTable;
        ++songCursor;
        state.SongCursor.store(songCursor, std::memory_order_relaxed);
        if (loadShared(songCursor) < 0) {
            state.StepCursor.store(cursor, std::memory_order_relaxed);
            rvStopPlay();
            return;
        }
    }
    state.StepCursor.store(cursor, std::memory_order_relaxed);
}

}  // namespace
}  // namespace engine

// A tick counts only once rvPlayBack has recorded its timer's id: a song that ends on its
// first tick then always kills the timer that runs it.
void TimerFunc(uint32_t timerId, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    if (engine::ownTimer(timerId) && engine::stepDue(engine::engineState().LastStepTime))
        engine::playPatternStep();
}

void TimerFuncSong(uint32_t timerId, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    if (engine::ownTimer(timerId) && engine::stepDue(engine::engineState().LastSongStepTime))
        engine::playSongStep();
}
