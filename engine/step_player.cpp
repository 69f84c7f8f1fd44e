#include "engine/step_player.h"

#include "engine/groove_step.h"

namespace engine {

namespace {

constexpr uint8_t AllNotesOffController = 0x7B;
constexpr uint8_t MidiClock = 0xF8;
constexpr uint8_t ClockStart = 0xFA;
constexpr uint8_t ClockContinue = 0xFB;
constexpr uint8_t ClockStop = 0xFC;
constexpr uint8_t SongPositionPointer = 0xF2;
constexpr uint32_t SixteenthsPerBeat = 4;
constexpr uint64_t ClocksPerSixteenth = 6;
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

    // All Notes Off, then the hits of every filled cell of column K of pattern P, lines 0 to 24 in
    // order. The cut comes at the earlier of the step's grid time and its first hit, so that no
    // hit is cut by its own step's cut; without groove both are the grid time.
    void playColumn(int32_t pattern, int32_t column, int64_t due, uint32_t occurrence)
    {
        RunState& run = state_.run;
        const GrooveBlock* groove = state_.groove.load(std::memory_order_acquire);
        // The step played is the one before the next; its lead read the pattern's settings.
        const uint64_t step = run.nextStep - 1;
        const bool readAlready = groove && run.lead.step == step && run.lead.pattern == pattern;
        const PatternGrooveView view = readAlready ? run.lead.view : loadPatternGroove(groove, pattern);
        const StepPlace place{run.schedule, step * UnitsPerStep, due, run.reached};
        StepNote notes[MaxStepNotes];
        const int count = stepNotes(
            {values_.patternStore, groove, &view, pattern, column, values_.division, occurrence}, place, notes);
        int64_t cut = std::max(due, run.reached);
        // Only the pattern's settings place a hit before the grid.
        if (view.active)
            for (int i = 0; i < count; ++i) cut = std::min(cut, notes[i].due);
        emit(packShortMessage(controlChangeStatus(channel()), AllNotesOffController, 0), cut);
        const uint8_t status = noteOnStatus(channel());
        for (int i = 0; i < count; ++i) {
            const auto* key = reinterpret_cast<const uint16_t*>(values_.drumKit + notes[i].line * DrumKitRecordSize +
                                                                DrumKitKeyOffset);
            emit(packShortMessage(status, soundingKey(loadShared(key)), notes[i].velocity), notes[i].due);
        }
    }

    // What is due where the run stands goes out now, what falls later waits until it is due.
    void emit(uint32_t message, int64_t due)
    {
        if (due <= state_.run.reached)
            out_.send(message, due);
        else
            state_.run.pending.push(due, message);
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
        if (cursor - values_.stepTable > measurePositions(values_) - 1) {
            cursor = values_.stepTable;
            ++state_.run.patternLoop;
        }
        state_.StepCursor.store(cursor, std::memory_order_relaxed);
        if (skipped) return;

        const int32_t pattern = loadShared(values_.patternIndex);
        const int32_t column = loadShared(cursor);
        playColumn(pattern, column, due, state_.run.patternLoop);
        postStep(pattern, column);
        postBeatIfDue(pattern, column);
    }

    enum class SongStep { Ended, Last, GoesOn };

    // One step of song mode. A song ends at the first entry that names no pattern, also when that
    // is its first (Ended: nothing played); Last: the step played the song's last position.
    SongStep playSongStep(int64_t due, bool skipped)
    {
        const int8_t* songCursor = state_.SongCursor.load(std::memory_order_relaxed);
        const int8_t pattern = loadShared(songCursor);
        if (!playsPattern(pattern)) return SongStep::Ended;
        const int32_t* cursor = state_.StepCursor.load(std::memory_order_relaxed);
        if (!skipped) {
            const int32_t column = loadShared(cursor);
            playColumn(pattern, column, due, uint32_t(songCursor - values_.songPlayBuffer));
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
        return goesOn ? SongStep::GoesOn : SongStep::Last;
    }

    // The run is over at `due` (the song's end): a device that follows the clock stops there, not
    // when some thread gets round to it.
    Played endRun(int64_t due)
    {
        RunState& run = state_.run;
        if (run.clockSpacing != 0) {
            out_.send(packShortMessage(ClockStop, 0, 0), due);
            run.clockStopped = true;
        }
        return {due, true};
    }

    // The run's schedule from `now`, and what a device following the MIDI clock needs to start:
    // Start from the top, or the song position (in sixteenths) and Continue from later on. On a
    // transport, the schedule lies on the transport's frames (or a master's bars): when the
    // transport is in the start entry's measure, the step under it plays at once and the clock
    // resumes at the next sixteenth.
    void startRun(const ClockReading& reading, const TransportPlace* transport = nullptr)
    {
        RunState& run = state_.run;
        run.started = true;
        run.songOver = false;
        run.clockStopped = false;
        run.pending.clear();
        run.patternLoop = 0;
        run.lead = {};
        const uint32_t rate = stepsPerMinute();
        const bool song = values_.mode == PLAY_SONG;
        const uint64_t measureUnits = uint64_t(measurePositions(values_)) * UnitsPerStep;
        const uint64_t entry = song ? uint64_t(std::max<int64_t>(startEntry(), 0)) : 0;
        const uint64_t startUnits = entry * measureUnits;
        run.schedule.start(reading.now, rate, reading.ticksPerSecond);
        uint64_t over = 0;
        if (transport) {
            StepSchedule onTransport;
            uint64_t transportUnits = 0;
            if (transport->bar > 0) {
                // The master's bar is our measure; what lies between two units is in frames.
                const double units = double(transport->bar - 1) * double(measureUnits) +
                                     transport->beatInBar * double(values_.division) * UnitsPerStep;
                transportUnits = uint64_t(std::max(units, 0.0));
                const double framesPerUnit = 60.0 * double(reading.ticksPerSecond) / (double(rate) * UnitsPerStep);
                const auto into = int64_t((units - double(transportUnits)) * framesPerUnit);
                onTransport.start(reading.now - into, rate, reading.ticksPerSecond, startUnits - transportUnits);
            } else {
                onTransport.start(reading.now - int64_t(transport->frame), rate, reading.ticksPerSecond, startUnits);
                transportUnits = onTransport.unitsIn(transport->frame);
            }
            if (transportUnits < startUnits + measureUnits) {
                run.schedule = onTransport;
                over = transportUnits > startUnits ? transportUnits - startUnits : 0;
            }
        }
        const int64_t due = std::max(run.schedule.dueAt(0), reading.now);
        run.lastUnit = over;
        run.lastDue = due;
        run.reached = due;
        while (run.nextStep < over / UnitsPerStep) {
            ++run.nextStep;
            if (!song)
                playPatternStep(due, true);
            else if (playSongStep(due, true) != SongStep::GoesOn)
                break;
        }
        if (run.clockSpacing == 0) return;
        const uint64_t sixteenth = run.clockSpacing * ClocksPerSixteenth;
        uint64_t sixteenths = (over + sixteenth - 1) / sixteenth;
        // The transport may stand a little past that unit: a tick gone by already is not sent late.
        while (run.schedule.dueAt(sixteenths * sixteenth) < reading.now) ++sixteenths;
        run.nextClock = sixteenths * ClocksPerSixteenth;
        const uint64_t startSixteenths = entry * values_.beatsPerMeasure * SixteenthsPerBeat;
        if (startSixteenths + sixteenths > 0) {
            const uint32_t position = uint32_t(std::min<uint64_t>(startSixteenths + sixteenths, LargestSongPosition));
            out_.send(packShortMessage(SongPositionPointer, uint8_t(position & 0x7F), uint8_t(position >> 7)), due);
            out_.send(packShortMessage(ClockContinue, 0, 0), due);
        } else {
            out_.send(packShortMessage(ClockStart, 0, 0), due);
        }
    }

    // The transport was located while the song played: the run goes on from the step under its
    // new place, on its frames, and a device that follows the clock hears Stop, then the new
    // song position and Continue. Beyond the song its last measure plays from the start.
    void relocate(const ClockReading& reading, const TransportPlace& transport)
    {
        if (state_.run.clockSpacing != 0) out_.send(packShortMessage(ClockStop, 0, 0), reading.now);
        startUnder(reading, transport);
    }

    // The run starts at the step under the transport's place (beyond the song: its last measure,
    // from the start).
    void startUnder(const ClockReading& reading, const TransportPlace& transport)
    {
        RunState& run = state_.run;
        uint64_t entry = 0;
        if (transport.bar > 0) {
            entry = uint64_t(transport.bar - 1);
        } else {
            StepSchedule fromTop;
            fromTop.start(0, stepsPerMinute(), reading.ticksPerSecond);
            entry = fromTop.unitsIn(transport.frame) / (uint64_t(measurePositions(values_)) * UnitsPerStep);
        }
        const int8_t* cursor = values_.songPlayBuffer;
        uint64_t reached = 0;
        while (reached < entry && playsPattern(loadShared(cursor + 1))) {
            ++cursor;
            ++reached;
        }
        state_.SongCursor.store(cursor, std::memory_order_relaxed);
        state_.StepCursor.store(values_.stepTable, std::memory_order_relaxed);
        run.nextStep = 0;
        run.nextClock = 0;
        startRun(reading, reached == entry ? &transport : nullptr);
    }

    Played playDue(const ClockReading& reading)
    {
        RunState& run = state_.run;
        if (!state_.Playing.load(std::memory_order_acquire)) return {0, true};
        if (!run.started) startRun(reading);
        if (const uint32_t rate = stepsPerMinute(); rate != run.schedule.stepsPerMinute())
            run.schedule.retime(run.lastUnit, rate);
        const bool song = values_.mode == PLAY_SONG;
        for (;;) {
            const uint64_t stepUnit = run.nextStep * UnitsPerStep;
            const int64_t stepDue = run.schedule.dueAt(stepUnit);
            // A step is played its groove's lead before its grid time; the song's end waits for
            // the last hits.
            const int64_t stepAt = run.songOver ? stepDue : stepDue - stepLead();
            // A tick on the bar line that ends the song belongs to a beat that never comes.
            const uint64_t clockUnit = run.nextClock * run.clockSpacing;
            const bool ticks = run.clockSpacing != 0 && !(run.songOver && clockUnit >= stepUnit);
            const int64_t clockDue = ticks ? run.schedule.dueAt(clockUnit) : 0;
            // At the same time the one of the earlier unit goes first, a tick before its step.
            const bool clockTick = ticks && (clockDue < stepAt || (clockDue == stepAt && clockUnit <= stepUnit));
            const uint64_t unit = clockTick ? clockUnit : stepUnit;
            const int64_t due = clockTick ? clockDue : stepDue;
            const int64_t at = clockTick ? clockDue : stepAt;
            // Hits due before it go first; at the same time, after a clock tick and before a step. An
            // output that places what it is sent in time takes them up to its latency ahead, and the
            // timer wakes for them at most twice a latency: they sound at their own time all the same.
            while (!run.pending.empty() &&
                   (run.pending.earliest() < at || (!clockTick && (run.pending.earliest() == at || run.songOver)))) {
                if (run.pending.earliest() - run.latency >= reading.until) {
                    const int64_t wake = std::max(run.pending.earliest() - run.latency, reading.now + run.latency / 2);
                    return {std::min(wake, at), false};
                }
                const HitQueue::Entry hit = run.pending.pop();
                run.reached = std::max(run.reached, hit.due);
                out_.send(hit.message, hit.due);
            }
            if (at >= reading.until) return {at, false};
            run.lastUnit = unit;
            run.lastDue = due;
            run.reached = std::max(run.reached, at);
            if (clockTick) {
                out_.send(packShortMessage(MidiClock, 0, 0), due);
                ++run.nextClock;
                continue;
            }
            if (run.songOver) return endRun(std::max(due, run.reached));
            ++run.nextStep;
            const bool over =
                due + run.latency < reading.now && run.schedule.dueAt(run.nextStep * UnitsPerStep) <= reading.now;
            if (song) {
                const SongStep step = playSongStep(due, over);
                if (step == SongStep::Ended) return endRun(due);
                run.songOver = step == SongStep::Last;
            } else {
                playPatternStep(due, over);
            }
        }
    }

private:
    // How long before its grid time the next step plays: the lead of the groove of its pattern,
    // worked out once for the step and pattern (a later edit of the groove holds from the step
    // after).
    int64_t stepLead()
    {
        const GrooveBlock* groove = state_.groove.load(std::memory_order_acquire);
        if (!groove) return 0;
        const int32_t pattern = values_.mode == PLAY_SONG
                                    ? loadShared(state_.SongCursor.load(std::memory_order_relaxed))
                                    : loadShared(values_.patternIndex);
        RunState::Lead& lead = state_.run.lead;
        if (lead.step != state_.run.nextStep || lead.pattern != pattern) {
            lead = {state_.run.nextStep, pattern, loadPatternGroove(groove, pattern), 0};
            lead.ticks = ticksOfUs(grooveLeadUs(lead.view), state_.run.schedule.ticksPerSecond());
        }
        return lead.ticks;
    }

    uint16_t channel() const { return values_.channel.load(std::memory_order_relaxed); }
    // The song entry the run starts from: where the song cursor stands before its first step.
    int64_t startEntry() const { return state_.SongCursor.load(std::memory_order_relaxed) - values_.songPlayBuffer; }
    uint32_t stepsPerMinute() const
    {
        const uint32_t master = state_.run.masterStepsPerMinute;
        return master != 0 ? master : scheduledStepsPerMinute(state_);
    }

    EngineState& state_;
    const PlaybackValues& values_;
    StepOutput& out_;
};

}  // namespace

Played playDue(EngineState& state, const ClockReading& reading, StepOutput& out)
{
    return Stepper(state, out).playDue(reading);
}

void startOnTransport(EngineState& state, const ClockReading& reading, const TransportPlace& transport, StepOutput& out)
{
    Stepper(state, out).startRun(reading, &transport);
}

void relocateOnTransport(EngineState& state, const ClockReading& reading, const TransportPlace& transport,
                         StepOutput& out)
{
    Stepper(state, out).relocate(reading, transport);
}

void startUnderTransport(EngineState& state, const ClockReading& reading, const TransportPlace& transport,
                         StepOutput& out)
{
    Stepper(state, out).startUnder(reading, transport);
}

void endRun(EngineState& state, int64_t due, StepOutput& out)
{
    if (state.run.started && !state.run.clockStopped) Stepper(state, out).endRun(due);
}

}  // namespace engine
