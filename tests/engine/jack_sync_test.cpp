// The engine as the programs that follow it see it on JACK: the probe records every frame it
// hears and every cycle of the transport, while we play a song with MIDI clock on and follow
// the transport.
#include "engine/jack_probe.h"

#include "engine/engine_test_seam.h"

#include <limits>

namespace engine_tests {
namespace {

constexpr uint32_t Clock = 0xF8, ClockContinue = 0xFB, ClockStop = 0xFC;
constexpr int TicksPerBeat = 1920;

// Four measures of patterns 1 to 4 at tempo 240 in 4/4: a measure lasts 1 s, 48000 frames.
class JackSync : public JackTransportFollow {
protected:
    static constexpr int Tempo = 240;
    static constexpr unsigned BarFrames = unsigned(SampleRate) * 4 * 60 / Tempo;

    void SetUp() override
    {
        JackTransportFollow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        platform::writeSetting(platform::MidiSettingsKey, "Send MIDI Clock", "ON");
        doc().values.Tempo = Tempo;
        rvSetTiming(Tempo, division_);
    }
    void TearDown() override
    {
        platform::writeSetting(platform::MidiSettingsKey, "Send MIDI Clock", "OFF");
        JackTransportFollow::TearDown();
    }

    // Bar 2, 3/8 of the way in and between two steps (a step is 3000 frames).
    static constexpr jack_nframes_t Located = BarFrames + 3 * BarFrames / 8 + 1234;

    struct Recorded {
        bool markerCame = false;  // the marker sent after the stop
        std::vector<HeardEvent> events;
        std::vector<TransportCycle> cycles;
    };
    // Another program locates the transport to Located while the song plays, then stops it: what
    // was heard from the `heardFrom`-th event and recorded from the `cyclesFrom`-th cycle on.
    void locateThenStop(size_t heardFrom, size_t cyclesFrom, Recorded& recorded)
    {
        const size_t locateFrom = probe_->heardCount();
        probe_->transport("locate " + std::to_string(Located));
        ASSERT_TRUE(followUntil([&] { return firstBeatAfterLocate(1).has_value() || count(WM_ENGINE_STOPPED) > 0; }) &&
                    count(WM_ENGINE_STOPPED) == 0)
            << "the locate moved nothing, or stopped the song:" << seenText();
        probe_->waitForHeard(locateFrom, 40);
        probe_->transport("stop");
        ASSERT_TRUE(followUntil([&] { return count(WM_ENGINE_STOPPED) == 1 && !doc().session.IsPlaying; }))
            << "the transport's stop did not stop the song:" << seenText();
        recordUntilStopped(heardFrom, cyclesFrom, recorded);
    }
    // The program stops the song, and with it the transport.
    void stopThenRecord(size_t heardFrom, size_t cyclesFrom, Recorded& recorded)
    {
        stopPlayback(doc());
        ASSERT_TRUE(followUntil([&] { return count(WM_ENGINE_STOPPED) == 1; })) << seenText();
        recordUntilStopped(heardFrom, cyclesFrom, recorded);
        ASSERT_TRUE(recorded.markerCame) << "the marker sent after the stop never came";
    }
    void recordUntilStopped(size_t heardFrom, size_t cyclesFrom, Recorded& recorded)
    {
        const std::optional<std::vector<HeardEvent>> heard = heardBeforeMarker(heardFrom);
        recorded.markerCame = heard.has_value();
        recorded.events = heard.value_or(std::vector<HeardEvent>{});
        ASSERT_TRUE(
            probe_->waitForCycle(cyclesFrom, [](const TransportCycle& c) { return c.state == JackTransportStopped; }));
        const std::vector<TransportCycle> all = probe_->cycles();
        recorded.cycles.assign(all.begin() + long(cyclesFrom), all.end());
    }
};

// Where bar|beat|tick of a cycle lies, in ticks from the transport's start.
int64_t ticksOf(const TransportCycle& c, int beatsPerBar)
{
    return (int64_t(c.bar - 1) * beatsPerBar + (c.beat - 1)) * TicksPerBeat + c.tick;
}

constexpr jack_nframes_t PeriodFrames = testing_support::PrivateJackServer::PeriodFrames;

// The transport's frame at absolute frame `at`, from the rolling cycle that holds it.
std::optional<int64_t> transportFrameAt(const std::vector<TransportCycle>& cycles, jack_nframes_t at)
{
    for (const TransportCycle& c : cycles)
        if (c.state == JackTransportRolling && at >= c.start && at < c.start + PeriodFrames)
            return int64_t(c.frame) + int64_t(at - c.start);
    return std::nullopt;
}

// The first cycle from `from` on in `state`.
std::vector<TransportCycle>::const_iterator firstIn(const std::vector<TransportCycle>& cycles,
                                                    std::vector<TransportCycle>::const_iterator from, int state)
{
    return std::find_if(from, cycles.end(), [&](const TransportCycle& c) { return c.state == state; });
}

// How far each of `frames` lies from the transport's grid of `spacing` frames; the largest.
int64_t offGrid(const std::vector<TransportCycle>& cycles, const std::vector<jack_nframes_t>& frames,
                jack_nframes_t spacing)
{
    int64_t worst = 0;
    for (const jack_nframes_t frame : frames) {
        const std::optional<int64_t> at = transportFrameAt(cycles, frame);
        if (!at) return std::numeric_limits<int64_t>::max();
        const int64_t off = *at % spacing;
        worst = std::max(worst, std::min(off, int64_t(spacing) - off));
    }
    return worst;
}

std::vector<jack_nframes_t> framesOf(const std::vector<HeardEvent>& heard, uint32_t message)
{
    std::vector<jack_nframes_t> frames;
    for (const HeardEvent& event : heard)
        if (event.message == message) frames.push_back(event.frame);
    return frames;
}

// The first note-on from `from` on.
std::vector<HeardEvent>::const_iterator firstNote(std::vector<HeardEvent>::const_iterator from,
                                                  const std::vector<HeardEvent>& events)
{
    return std::find_if(from, events.end(), [](const HeardEvent& e) { return (e.message & 0xF0) == 0x90; });
}

TEST_F(JackSync, ASongFromALaterMeasureLiesOnTheTransportEndsAtTheBarLineAndPublishesRightBars)
{
    const size_t heardFrom = probe_->heardCount();
    const size_t cyclesFrom = probe_->cycles().size();
    ASSERT_EQ(playSong(doc(), 2), NoWarning);
    ASSERT_TRUE(doc().session.IsPlaying) << ::testing::PrintToString(boxes_.texts());
    ASSERT_TRUE(followUntil([&] { return count(WM_ENGINE_STOPPED) == 1; })) << seenText();
    const std::optional<std::vector<HeardEvent>> heard = probe_->heardUntil(heardFrom, ClockStop);
    ASSERT_TRUE(probe_->waitForCycle(cyclesFrom, [](const TransportCycle& c) {
        return c.state == JackTransportStopped;
    })) << "the transport never stopped";
    const std::vector<TransportCycle> all = probe_->cycles();
    const std::vector<TransportCycle> cycles(all.begin() + long(cyclesFrom), all.end());
    const std::vector<jack_nframes_t> ticks = framesOf(heard.value_or(std::vector<HeardEvent>{}), Clock);
    const std::vector<jack_nframes_t> continued = framesOf(heard.value_or(std::vector<HeardEvent>{}), ClockContinue);
    if (serverDroppedCycles(!heard || ticks.size() != 2 * 4 * 24)) return;
    ASSERT_TRUE(heard) << "no clock Stop came";
    ASSERT_EQ(continued.size(), 1u);

    // Two measures, every beat with its 24 ticks, the last one too; the Stop on the bar line.
    ASSERT_EQ(ticks.size(), 2u * 4 * 24);
    const jack_nframes_t tickFrames = BarFrames / (4 * 24);
    for (size_t k = 1; k < ticks.size(); ++k) EXPECT_EQ(ticks[k] - ticks[k - 1], tickFrames) << "tick " << k;
    const std::vector<jack_nframes_t> stops = framesOf(probe_->heard(), ClockStop);
    ASSERT_FALSE(stops.empty());
    const jack_nframes_t stopFrame = stops.back();
    EXPECT_EQ(stopFrame - ticks.front(), 2 * BarFrames);
    std::printf("clock ticks in the last beat: %zu of %zu; Stop %d frames after the bar line\n",
                ticks.size() - (ticks.size() / 24 - 1) * 24, ticks.size(),
                int(stopFrame - ticks.front()) - int(2 * BarFrames));

    // The clock lies on the transport's frames from where it started, in the cycle it rolled.
    const auto rolled = firstIn(cycles, cycles.begin(), JackTransportRolling);
    ASSERT_NE(rolled, cycles.end());
    EXPECT_EQ(rolled->frame, 2 * BarFrames);
    EXPECT_EQ(int64_t(continued[0]) - int64_t(rolled->start), 0) << "the start followed late";
    EXPECT_EQ(transportFrameAt(cycles, ticks.front()), int64_t(2 * BarFrames));
    EXPECT_EQ(offGrid(cycles, ticks, tickFrames), 0);
    std::printf("our start: Continue %d frames after the transport rolled; ticks off the transport's grid: %lld\n",
                int(continued[0] - rolled->start), (long long)offGrid(cycles, ticks, tickFrames));

    // Every cycle we published carries the bar, beat and tick of its frame at our tempo, the
    // Starting one included.
    const double ticksPerFrame = double(Tempo) * TicksPerBeat / (60.0 * SampleRate);
    int published = 0;
    for (const TransportCycle& c : cycles) {
        if (!c.bbt || c.state == JackTransportStopped) continue;
        ++published;
        EXPECT_NEAR(double(ticksOf(c, 4)), double(c.frame) * ticksPerFrame, 1.0)
            << "state " << c.state << " frame " << c.frame << ": " << c.bar << "|" << c.beat << "|" << c.tick;
        EXPECT_EQ(c.beatsPerMinute, Tempo);
        if (c.state == JackTransportStarting)
            std::printf("Starting cycle at frame %u published %d|%d|%d\n", c.frame, c.bar, c.beat, c.tick);
    }
    EXPECT_GT(published, 0);

    // The transport stops at the song's end: asked for in the cycle that reaches the bar line.
    const auto stopped = firstIn(cycles, rolled, JackTransportStopped);
    ASSERT_NE(stopped, cycles.end());
    std::printf("transport stopped at frame %u, %d frames after the song's end\n", stopped->frame,
                int(stopped->frame) - int(4 * BarFrames));
    EXPECT_GE(stopped->frame, 4 * BarFrames);
    EXPECT_LT(stopped->frame, 4 * BarFrames + PeriodFrames);
}

// Another program locates the transport inside a bar while the song plays, then stops it: the
// song follows in the engine's own cycle, without the program stopping and starting it again.
TEST_F(JackSync, ALocateInsideABarResumesOnTheTransportsGridAndAStopEndsTheSongInItsCycle)
{
    // Velocity 1 + k marks step k of pattern 1 (the song's second measure).
    for (int k = 0; k < 16; ++k) setCell(1, 0, k, uint8_t(1 + k));
    ASSERT_EQ(playSong(doc(), 0), NoWarning);
    ASSERT_TRUE(doc().session.IsPlaying) << ::testing::PrintToString(boxes_.texts());
    ASSERT_TRUE(followUntil([&] { return count(engine::WM_ENGINE_TRANSPORT) >= 1; })) << seenText();
    const size_t heardFrom = probe_->heardCount();
    const size_t cyclesFrom = probe_->cycles().size();
    Recorded recorded;
    ASSERT_NO_FATAL_FAILURE(locateThenStop(heardFrom, cyclesFrom, recorded));
    const std::vector<HeardEvent>& events = recorded.events;
    const std::vector<TransportCycle>& cycles = recorded.cycles;
    // After the locate: the Continue, then the first note, the step under the transport's frame.
    const auto continued =
        std::find_if(events.begin(), events.end(), [](const HeardEvent& e) { return e.message == ClockContinue; });
    const auto note = firstNote(continued, events);
    if (serverDroppedCycles(!recorded.markerCame || continued == events.end() || note == events.end())) return;
    ASSERT_TRUE(recorded.markerCame) << "the marker sent after the stop never came";
    ASSERT_NE(continued, events.end()) << "the song did not resume";
    ASSERT_NE(note, events.end()) << "nothing sounded after the locate";
    const std::optional<int64_t> resumedAt = transportFrameAt(cycles, note->frame);
    ASSERT_TRUE(resumedAt) << "the first note came while the transport did not roll";
    const int64_t stepFrames = BarFrames / 16;
    EXPECT_EQ(int64_t(note->message >> 16), 1 + (*resumedAt - int64_t(BarFrames)) / stepFrames)
        << "the step under the transport's frame " << *resumedAt;
    std::vector<jack_nframes_t> ticks, steps;
    for (auto e = std::next(note); e != events.end(); ++e) {
        if (e->message == Clock) ticks.push_back(e->frame);
        if (e->message == allNotesOff(channel_)) steps.push_back(e->frame);
    }
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(offGrid(cycles, ticks, BarFrames / (4 * 24)), 0);
    EXPECT_EQ(offGrid(cycles, steps, jack_nframes_t(stepFrames)), 0);
    const auto locatedCycle =
        std::find_if(cycles.begin(), cycles.end(), [&](const TransportCycle& c) { return c.frame == Located; });
    ASSERT_NE(locatedCycle, cycles.end());
    // In the cycle where the transport rolls from its new place, the one after the locate shows.
    EXPECT_EQ(*resumedAt, int64_t(Located));
    EXPECT_LE(int64_t(note->frame) - int64_t(locatedCycle->start), int64_t(PeriodFrames));
    std::printf(
        "locate: resumed %lld frames after the located cycle, at the step under frame %lld; ticks %lld and "
        "steps %lld frames off the transport's grid\n",
        (long long)(int64_t(note->frame) - int64_t(locatedCycle->start)), (long long)*resumedAt,
        (long long)offGrid(cycles, ticks, BarFrames / (4 * 24)),
        (long long)offGrid(cycles, steps, jack_nframes_t(stepFrames)));

    // The stop ends the song in the cycle where the transport shows it.
    const std::vector<jack_nframes_t> stops = framesOf(probe_->heard(), ClockStop);
    const auto stoppedCycle = firstIn(cycles, locatedCycle, JackTransportStopped);
    ASSERT_NE(stoppedCycle, cycles.end());
    ASSERT_FALSE(stops.empty());
    const int64_t stopLate = int64_t(stops.back()) - int64_t(stoppedCycle->start);
    std::printf("stop: clock Stop %lld frames after the transport stopped\n", (long long)stopLate);
    EXPECT_GE(stopLate, 0);
    EXPECT_LT(stopLate, int64_t(PeriodFrames));
}

// The song waits for the transport; another program starts it inside measure 3, locates it into
// measure 2 and stops it. Each takes effect in JACK's cycle where the transport shows it, or
// the next one, without the program stopping or starting the song.
TEST_F(JackSync, AnotherProgramsStartLocateAndStopTakeEffectInTheirCycle)
{
    // Velocity 1 + k marks step k of measure 3 (pattern index 2), 17 + k step k of measure 2.
    for (int k = 0; k < 16; ++k) {
        setCell(2, 0, k, uint8_t(1 + k));
        setCell(1, 0, k, uint8_t(17 + k));
    }
    ASSERT_TRUE(armSongForTransport(doc())) << ::testing::PrintToString(boxes_.texts());
    EXPECT_EQ(engine::armedSong(), engine::ArmedSong::Waiting);
    EXPECT_FALSE(doc().session.IsPlaying);
    const size_t heardFrom = probe_->heardCount();
    const size_t cyclesFrom = probe_->cycles().size();
    const int64_t stepFrames = BarFrames / 16;
    // Measure 3, between its steps 1 and 2.
    const jack_nframes_t startedAt = 2 * BarFrames + jack_nframes_t(stepFrames) + 2000;
    probe_->transport("locate " + std::to_string(startedAt));
    probe_->transport("start");
    ASSERT_TRUE(followUntil([&] { return doc().session.IsPlaying; })) << "the start played nothing:" << seenText();
    EXPECT_TRUE(doc().session.SongFollow);
    EXPECT_EQ(engine::armedSong(), engine::ArmedSong::Playing) << "the program started the song itself";
    probe_->waitForHeard(heardFrom, 40);
    Recorded recorded;
    ASSERT_NO_FATAL_FAILURE(locateThenStop(heardFrom, cyclesFrom, recorded));
    const std::vector<HeardEvent>& events = recorded.events;
    const std::vector<TransportCycle>& cycles = recorded.cycles;
    const auto rolled = firstIn(cycles, cycles.begin(), JackTransportRolling);
    const auto locatedCycle =
        std::find_if(cycles.begin(), cycles.end(), [&](const TransportCycle& c) { return c.frame == Located; });
    const auto stoppedCycle = firstIn(cycles, locatedCycle, JackTransportStopped);
    const auto relocated = std::find_if(events.begin(), events.end(), [&](const HeardEvent& e) {
        return locatedCycle != cycles.end() && e.message == ClockStop && e.frame >= locatedCycle->start;
    });
    const auto started = firstNote(events.begin(), events), resumed = firstNote(relocated, events);
    const bool complete = recorded.markerCame && !events.empty() && rolled != cycles.end() &&
                          locatedCycle != cycles.end() && stoppedCycle != cycles.end() && started != events.end() &&
                          resumed != events.end();
    const int64_t startLate = complete ? int64_t(events.front().frame) - int64_t(rolled->start) : -1;
    const int64_t locateLate = complete ? int64_t(resumed->frame) - int64_t(locatedCycle->start) : -1;
    const int64_t stopLate = complete ? int64_t(framesOf(events, ClockStop).back()) - int64_t(stoppedCycle->start) : -1;
    std::printf(
        "another program's start: first event %lld, locate: first note %lld, stop: clock Stop %lld frames "
        "after the cycle that showed it\n",
        (long long)startLate, (long long)locateLate, (long long)stopLate);
    const auto withinAPeriod = [](int64_t late) { return late >= 0 && late < 2 * int64_t(PeriodFrames); };
    if (serverDroppedCycles(!complete || !withinAPeriod(startLate) || !withinAPeriod(locateLate) ||
                            !withinAPeriod(stopLate)))
        return;
    ASSERT_TRUE(recorded.markerCame) << "the marker sent after the stop never came";
    ASSERT_TRUE(complete) << "heard " << events.size() << " events:" << seenText();

    // Start: the song position and Continue in the cycle that rolled (or the next), then the step
    // under the transport's frame, and every tick on the transport's grid.
    EXPECT_EQ(rolled->frame, startedAt);
    EXPECT_EQ(events.front().message & 0xFF, 0xF2u) << "the song position comes first";
    EXPECT_PRED1(withinAPeriod, startLate);
    const std::optional<int64_t> startedUnder = transportFrameAt(cycles, started->frame);
    ASSERT_TRUE(startedUnder);
    EXPECT_EQ(int64_t(started->message >> 16), 1 + (*startedUnder - 2 * int64_t(BarFrames)) / stepFrames);
    std::vector<jack_nframes_t> ticks;
    for (auto e = events.begin(); e != relocated; ++e)
        if (e->message == Clock) ticks.push_back(e->frame);
    ASSERT_GE(ticks.size(), 10u);
    EXPECT_EQ(offGrid(cycles, ticks, BarFrames / (4 * 24)), 0);

    // Locate: the step under the new place, in the cycle where the transport rolls from it.
    EXPECT_PRED1(withinAPeriod, locateLate);
    const std::optional<int64_t> resumedUnder = transportFrameAt(cycles, resumed->frame);
    ASSERT_TRUE(resumedUnder);
    EXPECT_EQ(int64_t(resumed->message >> 16), 17 + (*resumedUnder - int64_t(BarFrames)) / stepFrames);

    // Stop: the clock's Stop in the cycle where the transport stands.
    EXPECT_PRED1(withinAPeriod, stopLate);
    EXPECT_EQ(count(WM_ENGINE_STOPPED), 1u) << "the song was stopped and started again:" << seenText();
}

// A cycle the probe holds up for longer than the server waits: the server drops cycles, and the
// clock and the steps come back onto the transport's frames within a period.
TEST_F(JackSync, AfterADroppedCycleTheSongReturnsToTheTransportsGrid)
{
    ASSERT_EQ(playSong(doc(), 0), NoWarning);
    ASSERT_TRUE(doc().session.IsPlaying) << ::testing::PrintToString(boxes_.texts());
    const size_t heardFrom = probe_->heardCount();
    const size_t cyclesFrom = probe_->cycles().size();
    probe_->waitForHeard(heardFrom, 40);
    const int xrunsBefore = probe_->xrunsSince(0, false);
    probe_->transport("stall 40");
    bool dropped = false;
    for (int wait = 0; wait < 10 && !dropped; ++wait) dropped = probe_->xrunsSince(xrunsBefore, true) > 0;
    // A server without real-time priority may wait for a late client instead (seen under
    // ThreadSanitizer): then there is nothing to recover from.
    if (!dropped) GTEST_SKIP() << "the server dropped no cycle for the stalled probe";
    // Cycles dropped after the stall's own are the machine's: they are told apart at the end.
    xrunMark_ = probe_->xrunsSince(0, true);
    const size_t afterStall = probe_->heardCount();
    probe_->waitForHeard(afterStall, 60);
    Recorded recorded;
    ASSERT_NO_FATAL_FAILURE(stopThenRecord(heardFrom, cyclesFrom, recorded));
    const std::vector<TransportCycle>& cycles = recorded.cycles;
    // The first cycle after the widest gap that dropped cycles left while the transport rolled.
    auto resumed = cycles.end();
    jack_nframes_t widest = PeriodFrames;
    for (auto c = cycles.begin(); c != cycles.end() && c + 1 != cycles.end(); ++c)
        if ((c + 1)->start - c->start > widest && c->state == JackTransportRolling &&
            (c + 1)->state == JackTransportRolling) {
            widest = (c + 1)->start - c->start;
            resumed = c + 1;
        }
    ASSERT_NE(resumed, cycles.end()) << "no gap in the recorded cycles";
    std::vector<jack_nframes_t> firstPeriod, after;
    for (const HeardEvent& event : recorded.events)
        if (event.message == Clock && event.frame >= resumed->start)
            (event.frame < resumed->start + PeriodFrames ? firstPeriod : after).push_back(event.frame);
    const jack_nframes_t tickFrames = BarFrames / (4 * 24);
    ASSERT_GE(after.size(), 10u);
    if (serverDroppedCycles(offGrid(cycles, after, tickFrames) != 0)) return;
    EXPECT_EQ(offGrid(cycles, after, tickFrames), 0) << "the clock stays off the transport after the dropped cycles";
    std::printf(
        "after %d dropped cycle(s) of %u frames: ticks %lld frames off the transport's grid in the first "
        "period, %lld from the next on\n",
        int((resumed->start - (resumed - 1)->start) / PeriodFrames) - 1, PeriodFrames,
        (long long)(firstPeriod.empty() ? 0 : offGrid(cycles, firstPeriod, tickFrames)),
        (long long)offGrid(cycles, after, tickFrames));
}

// Our callback misses periods while the transport rolls on, and its frame count comes back off
// the transport's (later or earlier, by less than a period): from the period after the one it
// resumes in, the clock ticks and the steps lie on the transport's grid again.
TEST_F(JackSync, AfterOurCallbackMissesPeriodsTheSongReturnsToTheTransportsGridWithinAPeriod)
{
    struct Slip {
        uint32_t periods;
        int64_t frames;
    };
    // Each misses more than 4 ticks (500 frames apart), so the period it resumes in starts with
    // the late ones together.
    const Slip slips[] = {{10, -52}, {9, 137}};
    ASSERT_EQ(playSong(doc(), 0), NoWarning);
    ASSERT_TRUE(doc().session.IsPlaying) << ::testing::PrintToString(boxes_.texts());
    const size_t heardFrom = probe_->heardCount();
    const size_t cyclesFrom = probe_->cycles().size();
    probe_->waitForHeard(heardFrom, 40);
    std::vector<size_t> marks;
    for (const Slip& slip : slips) {
        marks.push_back(probe_->heardCount());
        engine::slipSampleClock(slip.periods, slip.frames);
        probe_->waitForHeard(marks.back(), 80);
    }
    Recorded recorded;
    ASSERT_NO_FATAL_FAILURE(stopThenRecord(heardFrom, cyclesFrom, recorded));
    const std::vector<HeardEvent>& events = recorded.events;
    const std::vector<TransportCycle>& cycles = recorded.cycles;
    const jack_nframes_t tickFrames = BarFrames / (4 * 24), stepFrames = BarFrames / 16;
    std::vector<std::string> failures;
    for (size_t s = 0; s < std::size(slips); ++s) {
        const size_t from = marks[s] - heardFrom;
        const size_t until = s + 1 < marks.size() ? marks[s + 1] - heardFrom : events.size();
        // The period we resumed in: where two ticks fall on one frame, the late ones.
        std::optional<jack_nframes_t> resumed;
        for (size_t k = from; k + 1 < until && !resumed; ++k)
            for (size_t j = k + 1; j < until && events[j].frame == events[k].frame; ++j)
                if (events[k].message == Clock && events[j].message == Clock) resumed = events[k].frame;
        std::vector<jack_nframes_t> firstPeriod, ticks, steps;
        for (size_t k = from; resumed && k < until; ++k) {
            const HeardEvent& e = events[k];
            if (e.frame < *resumed) continue;
            if (e.frame < *resumed + PeriodFrames) {
                if (e.message == Clock) firstPeriod.push_back(e.frame);
            } else if (e.message == Clock) {
                ticks.push_back(e.frame);
            } else if (e.message == allNotesOff(channel_)) {
                steps.push_back(e.frame);
            }
        }
        const int64_t ticksOff = offGrid(cycles, ticks, tickFrames), stepsOff = offGrid(cycles, steps, stepFrames);
        std::printf(
            "missed %u periods, clock %+lld frames off: ticks %lld frames off the transport's grid in the "
            "period it resumed in, %lld (steps %lld) from the next on\n",
            slips[s].periods, (long long)slips[s].frames,
            (long long)(firstPeriod.empty() ? 0 : offGrid(cycles, firstPeriod, tickFrames)), (long long)ticksOff,
            (long long)stepsOff);
        if (!resumed || ticks.size() < 10 || steps.size() < 2 || ticksOff != 0 || stepsOff != 0)
            failures.push_back("slip " + std::to_string(s) + ": resumed " + (resumed ? "yes" : "no") + ", " +
                               std::to_string(ticks.size()) + " ticks " + std::to_string(ticksOff) + " off, " +
                               std::to_string(steps.size()) + " steps " + std::to_string(stepsOff) + " off");
    }
    if (serverDroppedCycles(!failures.empty())) return;
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// jack_transport, the timebase master of JACK's own tools, driven through its command line.
class TransportProgram {
public:
    // False when jack_transport is not installed.
    bool start()
    {
        int toChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Never a server of its own when ours is not there.
        setenv("JACK_NO_START_SERVER", "1", 1);
        const char* argv[] = {"jack_transport", nullptr};
        const int spawned = posix_spawnp(&pid_, "jack_transport", &actions, nullptr, const_cast<char**>(argv), environ);
        unsetenv("JACK_NO_START_SERVER");
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        if (spawned != 0) {
            close(toChild[1]);
            pid_ = 0;
            return false;
        }
        commands_ = fdopen(toChild[1], "w");
        return commands_ != nullptr;
    }
    ~TransportProgram()
    {
        if (commands_) {
            command("quit");
            std::fclose(commands_);
        }
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    void command(const std::string& line)
    {
        std::fprintf(commands_, "%s\n", line.c_str());
        std::fflush(commands_);
    }

private:
    pid_t pid_ = 0;
    FILE* commands_ = nullptr;
};

std::vector<jack_nframes_t> spacingsOf(const std::vector<jack_nframes_t>& frames)
{
    std::vector<jack_nframes_t> spacings;
    for (size_t k = 1; k < frames.size(); ++k) spacings.push_back(frames[k] - frames[k - 1]);
    return spacings;
}

TEST_F(JackSync, FollowingAMasterTakesItsTempoAndBendsWithIt)
{
    TransportProgram master;
    if (!master.start()) GTEST_SKIP() << "jack_transport is not installed";
    const size_t heardFrom = probe_->heardCount();
    const size_t cyclesFrom = probe_->cycles().size();
    // Its tempo first: a master publishes from the cycle it becomes one.
    master.command("tempo 60");
    master.command("master");
    master.command("locate 0");
    master.command("play");
    // At 60 a beat lasts 48000 frames: 24 ticks 2000 frames apart, not our own 240's 500.
    ASSERT_TRUE(followUntil([&] { return doc().session.IsPlaying && probe_->heardCount() >= heardFrom + 60; }))
        << "the master's start played nothing:" << seenText();
    const size_t fastFrom = probe_->heardCount();
    master.command("tempo 120");
    ASSERT_TRUE(probe_->waitForCycle(cyclesFrom, [](const TransportCycle& c) { return c.beatsPerMinute == 120; }));
    probe_->waitForHeard(fastFrom, 60);
    master.command("stop");
    ASSERT_TRUE(followUntil([&] { return count(WM_ENGINE_STOPPED) == 1 && !doc().session.IsPlaying; }))
        << "the master's stop did not stop the song:" << seenText();
    const std::optional<std::vector<HeardEvent>> heard = heardBeforeMarker(heardFrom);
    const std::vector<TransportCycle> all = probe_->cycles();
    const std::vector<TransportCycle> cycles(all.begin() + long(cyclesFrom), all.end());
    const auto faster = std::find_if(cycles.begin(), cycles.end(), [](const TransportCycle& c) {
        return c.state == JackTransportRolling && c.beatsPerMinute == 120;
    });
    std::vector<jack_nframes_t> slow, fast;
    for (const HeardEvent& event : heard.value_or(std::vector<HeardEvent>{}))
        if (event.message == Clock)
            (faster == cycles.end() || event.frame < faster->start ? slow : fast).push_back(event.frame);
    const std::vector<jack_nframes_t> slowSpacings = spacingsOf(slow), fastSpacings = spacingsOf(fast);
    // At 60 every tick 2000 frames after the one before; within a period of the new tempo at
    // most the first tick after it lies between the two, then 1000.
    const auto all2000 = [](const std::vector<jack_nframes_t>& spacings) {
        return std::all_of(spacings.begin(), spacings.end(), [](jack_nframes_t s) { return s == 2000; });
    };
    const auto bent = [](const std::vector<jack_nframes_t>& spacings) {
        return !spacings.empty() && spacings[0] >= 1000 && spacings[0] <= 2000 &&
               std::all_of(spacings.begin() + 1, spacings.end(), [](jack_nframes_t s) { return s == 1000; });
    };
    const bool wrong =
        !heard || slowSpacings.size() < 10 || fastSpacings.size() < 10 || !all2000(slowSpacings) || !bent(fastSpacings);
    if (serverDroppedCycles(wrong)) return;
    ASSERT_TRUE(heard) << "the marker sent after the stop never came";
    ASSERT_NE(faster, cycles.end());
    ASSERT_GE(slowSpacings.size(), 10u);
    ASSERT_GE(fastSpacings.size(), 10u);
    EXPECT_TRUE(all2000(slowSpacings)) << ::testing::PrintToString(slowSpacings);
    EXPECT_TRUE(bent(fastSpacings)) << ::testing::PrintToString(fastSpacings);
    std::printf("following a master: clock spacing %u frames at 60, %u at 120 (first after the change %u)\n",
                slowSpacings.back(), fastSpacings.back(), fastSpacings[0]);
    // The frame hears the master's tempo for the control bar.
    std::vector<intptr_t> tempos;
    for (const PostedMessage& posted : seen_)
        if (posted.message == engine::WM_ENGINE_TRANSPORT &&
            platform::TransportChange(posted.wParam & 0xFF) == platform::TransportChange::Tempo)
            tempos.push_back(posted.lParam);
    EXPECT_EQ(tempos, (std::vector<intptr_t>{60, 120}));
}

}  // namespace
}  // namespace engine_tests
