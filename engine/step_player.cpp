#include "engine/step_player.h"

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
    return std::clamp(positions, 1, MaxMeasurePositions);
}

// One run of the step function: the state it moves and where its messages go.
class Stepper {
public:
    Stepper(EngineState& state, StepOutput& out) : state_(state), values_(state.playback), out_(out) {}

    void sendAllNotesOff(int64_t due)
    {
        out_.send(packShortMessage(controlChangeStatus(channel()), AllNotesOffController, 0), due);
    }

    // The note-ons of every filled cell of column K of pattern P, lines 0 to 24 in order. A
    // pattern or column outside the store sounds nothing rather than reading past it.
    void sendColumn(int32_t pattern, int32_t column, int64_t due)
    {
        if (pattern < 0 || pattern >= StorePatterns || column < 0 || column >= StoreColumns) return;
        const uint8_t status = noteOnStatus(channel());
        const uint8_t* cells = values_.patternStore + pattern * StorePatternBytes + column;
        for (int line = 0; line < StoreLines; ++line) {
            const uint8_t velocity = loadShared(cells + line * StoreColumns);
            if (velocity == 0) continue;
            const auto* key =
                reinterpret_cast<const uint16_t*>(values_.drumKit + line * DrumKitRecordSize + DrumKitKeyOffset);
            out_.send(packShortMessage(status, soundingKey(loadShared(key)), soundingVelocity(velocity)), due);
        }
    }

    // The play cursor's column and pattern, in every mode.
    void postStep(int32_t pattern, int32_t column)
    {
        const uint32_t step = (uint32_t(column) & 0xFFFF) | (uint32_t(pattern) & 0xFFFF) << 16;
        out_.post(WM_ENGINE_STEP, 0, intptr_t(step));
    }

    void postBeatIfDue(int32_t pattern, int32_t column)
    {
        const int32_t division = values_.division;
        if (division == 0 || column / division * division != column) return;
        const uint32_t beat = uint32_t(column / division + 1) & 0xFFFF;
        const uint32_t number = uint32_t(pattern + 1) & 0xFFFF;
        out_.post(WM_ENGINE_BEAT, 0, intptr_t(beat | number << 16));
    }

    // One step of pattern and record modes; a skipped step only moves the cursor.
    void playPatternStep(int64_t due, bool skipped)
    {
        const int32_t* cursor = state_.StepCursor.load(std::memory_order_relaxed);
        if (state_.FirstStepDone.load(std::memory_order_relaxed)) ++cursor;
        state_.FirstStepDone.store(1, std::memory_order_relaxed);
        if (cursor - values_.stepTable > measurePositions(values_) - 1) cursor = values_.stepTable;
        state_.StepCursor.store(cursor, std::memory_order_relaxed);
        if (skipped) return;

        sendAllNotesOff(due);
        const int32_t pattern = loadShared(values_.patternIndex);
        const int32_t column = loadShared(cursor);
        sendColumn(pattern, column, due);
        postStep(pattern, column);
        postBeatIfDue(pattern, column);
    }

    // One step of song mode; false when the song has ended. A song ends at the first entry that
    // names no pattern, also when that is its first.
    bool playSongStep(int64_t due, bool skipped)
    {
        const int8_t* songCursor = state_.SongCursor.load(std::memory_order_relaxed);
        const int8_t pattern = loadShared(songCursor);
        if (!playsPattern(pattern)) return false;
        const int32_t* cursor = state_.StepCursor.load(std::memory_order_relaxed);
        if (!skipped) {
            sendAllNotesOff(due);
            const int32_t column = loadShared(cursor);
            sendColumn(pattern, column, due);
            postStep(pattern, column);
            postBeatIfDue(pattern, column);
        }

        ++cursor;
        bool goesOn = true;
        if (cursor - values_.stepTable > measurePositions(values_) - 1) {
            cursor = values_.stepTable;
            ++songCursor;
            state_.SongCursor.store(songCursor, std::memory_order_relaxed);
            goesOn = playsPattern(loadShared(songCursor));
        }
        state_.StepCursor.store(cursor, std::memory_order_relaxed);
        return goesOn;
    }

    // The run's schedule from `now`, and what a device following the MIDI clock needs to start:
    // Start from the top, or the song position (in sixteenths) and Continue from a later measure.
    void startRun(const ClockReading& reading)
    {
        RunState& run = state_.run;
        run.started = true;
        run.schedule.start(reading.now, scheduledStepsPerMinute(state_), reading.ticksPerSecond);
        run.lastUnit = 0;
        run.lastDue = reading.now;
        if (run.clockSpacing == 0) return;
        if (values_.mode == PLAY_SONG && values_.songStart > 0) {
            const uint32_t position = std::min(
                uint32_t(values_.songStart) * values_.beatsPerMeasure * SixteenthsPerBeat, LargestSongPosition);
            out_.send(packShortMessage(SongPositionPointer, uint8_t(position & 0x7F), uint8_t(position >> 7)),
                      reading.now);
            out_.send(packShortMessage(ClockContinue, 0, 0), reading.now);
        } else {
            out_.send(packShortMessage(ClockStart, 0, 0), reading.now);
        }
    }

    Played playDue(const ClockReading& reading)
    {
        RunState& run = state_.run;
        if (!state_.Playing.load(std::memory_order_acquire)) return {0, true};
        if (!run.started) startRun(reading);
        if (const uint32_t rate = scheduledStepsPerMinute(state_); rate != run.schedule.stepsPerMinute())
            run.schedule.retime(run.lastUnit, rate);
        const bool song = values_.mode == PLAY_SONG;
        for (;;) {
            const uint64_t stepUnit = run.nextStep * UnitsPerStep;
            const bool clockTick = run.clockSpacing != 0 && run.nextClock * run.clockSpacing <= stepUnit;
            const uint64_t unit = clockTick ? run.nextClock * run.clockSpacing : stepUnit;
            const int64_t due = run.schedule.dueAt(unit);
            if (due >= reading.until) return {due, false};
            run.lastUnit = unit;
            run.lastDue = due;
            if (clockTick) {
                out_.send(packShortMessage(MidiClock, 0, 0), due);
                ++run.nextClock;
                continue;
            }
            ++run.nextStep;
            const bool over =
                due + run.latency < reading.now && run.schedule.dueAt(run.nextStep * UnitsPerStep) <= reading.now;
            if (song) {
                if (!playSongStep(due, over)) return {0, true};
            } else {
                playPatternStep(due, over);
            }
        }
    }

private:
    uint16_t channel() const { return values_.channel.load(std::memory_order_relaxed); }

    EngineState& state_;
    const PlaybackValues& values_;
    StepOutput& out_;
};

}  // namespace

Played playDue(EngineState& state, const ClockReading& reading, StepOutput& out)
{
    return Stepper(state, out).playDue(reading);
}

}  // namespace engine
