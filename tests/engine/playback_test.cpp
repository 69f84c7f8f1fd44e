// Timed playback on the recording device, on a hand-driven clock.
#include <gtest/gtest.h>

#include "document/groove_edit.h"
#include "document/session.h"
#include "engine/engine_test_fixture.h"
#include "engine/pelosyn.h"
#include "platform/midi_test_devices.h"

namespace engine_tests {
namespace {

using PatternPlayback = EngineTest;

TEST_F(PatternPlayback, OneMeasureOfFourByFourStepsBeatsAndRepeats)
{
    setCurrentPattern(doc(), 2);
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    EXPECT_EQ(rvSetTiming(120, 4), 125u);
    advance(1);  // the first tick after a start plays position 0
    advance(125 * 16 - 1);
    std::vector<PostedMessage> steps = takeMessages(WM_ENGINE_STEP);
    ASSERT_EQ(steps.size(), 16u);
    for (uint32_t column = 0; column < 16; ++column)
        EXPECT_EQ(steps[column], (PostedMessage{WM_ENGINE_STEP, 0, packWords(column, 2)})) << column;
    drain();
    advance(1);  // position 0 again
    steps = takeMessages(WM_ENGINE_STEP);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].lParam, packWords(0, 2));
}

TEST_F(PatternPlayback, BeatMessagesFollowTheDivision)
{
    struct Case {
        uint16_t division, beats;
        std::vector<uint32_t> beatColumns;
    };
    const Case cases[] = {{4, 4, {0, 4, 8, 12}}, {3, 3, {0, 3, 6}}, {16, 4, {0, 16, 32, 48}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division);
        division_ = c.division;
        beats_ = c.beats;
        setCurrentPattern(doc(), 0);
        const uint32_t period = rvSetTiming(100, c.division);
        ASSERT_EQ(play(PLAY_PATTERN), 1);
        advance(1 + period * (uint32_t(c.division) * c.beats - 1));
        const std::vector<PostedMessage> beats = takeMessages(WM_ENGINE_BEAT);
        ASSERT_EQ(beats.size(), c.beatColumns.size());
        for (size_t i = 0; i < beats.size(); ++i)
            EXPECT_EQ(beats[i], (PostedMessage{WM_ENGINE_BEAT, 0, packWords(uint32_t(i + 1), 1)}));
        rvStopPlay();
        takeMessages();
    }
}

TEST_F(PatternPlayback, BeatIsTakenFromTheColumnNotThePosition)
{
    // Position 4 plays column 5: no beat there; position 1 plays column 8: beat 3.
    doc().session.stepTable[1] = 8;
    doc().session.stepTable[4] = 5;
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1 + 125 * 15);
    const std::vector<PostedMessage> beats = takeMessages(WM_ENGINE_BEAT);
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_EQ(beats[0].lParam, packWords(1, 1));
    EXPECT_EQ(beats[1].lParam, packWords(3, 1));
    EXPECT_EQ(beats[2].lParam, packWords(3, 1));
    EXPECT_EQ(beats[3].lParam, packWords(4, 1));
}

TEST_F(PatternPlayback, EachStepCutsTheLastOneAndSoundsTheColumnInLineOrder)
{
    channel_ = 10;
    setCell(0, 7, 0, 90);
    setCell(0, 3, 0, 100);
    setCell(0, 24, 0, 1);
    setCell(0, 3, 1, 127);
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    EXPECT_EQ(takeSent(),
              (std::vector<uint32_t>{allNotesOff(10), noteOn(10, 38, 100), noteOn(10, 42, 90), noteOn(10, 59, 1)}));
    EXPECT_EQ(allNotesOff(10), 0x7BB9u);
    EXPECT_EQ(noteOn(10, 38, 100) & 0xFF, 0x99u);
    advance(125);
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10), noteOn(10, 38, 127)}));
    advance(125);  // an empty column still cuts and still reports the step
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10)}));
    EXPECT_EQ(takeMessages(WM_ENGINE_STEP).size(), 3u);
}

TEST_F(PatternPlayback, ChannelOneFormsItsOwnStatusBytes)
{
    channel_ = 1;
    setCell(0, 0, 0, 64);
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{0x7BB0u, 0x402390u}));
}

TEST_F(PatternPlayback, EditsAndPatternChangesAreHeardFromTheNextStep)
{
    setCell(1, 0, 1, 50);
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    takeSent();
    setCell(0, 2, 1, 70);  // ahead of the play position: heard in this pass
    advance(125);
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10), noteOn(10, 37, 70)}));
    setCurrentPattern(doc(), 1);
    setCell(1, 0, 2, 60);
    advance(125);  // the measure goes on at position 2, now in pattern index 1
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10), noteOn(10, 35, 60)}));
    const std::vector<PostedMessage> steps = takeMessages(WM_ENGINE_STEP);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2].lParam, packWords(2, 1));
}

TEST_F(PatternPlayback, ANewTempoHoldsFromTheLastStep)
{
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    takeSent();
    advance(30);
    rvSetTiming(300, 4);  // 50 ms, counted from the last step
    advance(19);
    EXPECT_TRUE(takeSent().empty());
    advance(1);
    EXPECT_EQ(takeSent().size(), 1u);
    advance(49);
    EXPECT_TRUE(takeSent().empty());
    // 10.7 ms from the last step: the steps that this tempo has already passed are skipped
    // and the one due now plays at once.
    rvSetTiming(350, 16);
    advance(1);
    EXPECT_EQ(takeSent().size(), 1u);
    EXPECT_EQ(takeMessages(WM_ENGINE_STEP).size(), 3u);
}

// Due time of step n of a run started (by its first tick) at origin: the exact formula, rounded down to the ns.
int64_t dueOfStep(int64_t origin, int64_t n, int64_t tempo, int64_t division)
{
    return origin + n * 60'000'000'000 / (tempo * division);
}

// Each step's All Notes Off as the recorder got it (due and send time) since the last take.
std::vector<platform::RecordedMidiMessage> takeSteps(int channel)
{
    std::vector<platform::RecordedMidiMessage> steps;
    for (const auto& recorded : platform::recordedMidiMessages())
        if (recorded.message == allNotesOff(channel)) steps.push_back(recorded);
    platform::clearRecordedMidiMessages();
    return steps;
}

TEST_F(PatternPlayback, StepsAreDueAtTheExactTempoWithoutAccumulatingRounding)
{
    struct Case {
        int64_t tempo, division;
    };
    const Case cases[] = {{109, 16}, {120, 16}, {120, 4}, {8, 2}, {350, 16}, {90, 7}, {100, 3}, {97, 12}};
    constexpr int Steps = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " x " << c.division);
        division_ = uint16_t(c.division);
        rvSetTiming(uint32_t(c.tempo), uint32_t(c.division));
        const int64_t origin = clock_.load() + Ms;  // the first tick starts the run
        ASSERT_EQ(play(PLAY_PATTERN), 1);
        for (int n = 0; n < Steps; ++n) {
            const int64_t due = dueOfStep(origin, n, c.tempo, c.division);
            if (n > 0) {
                tickAt(due - 1);
                ASSERT_TRUE(takeSteps(channel_).empty()) << "step " << n << " a nanosecond early";
            }
            tickAt(due + n % 3 * 100'000);  // a tick on time or up to 0.2 ms late
            const auto steps = takeSteps(channel_);
            ASSERT_EQ(steps.size(), 1u) << n;
            EXPECT_EQ(steps[0].dueNs, due) << n;
        }
        // The run's length against 60000 x steps / (tempo x division) ms.
        const double lengthMs = double(dueOfStep(origin, Steps, c.tempo, c.division) - origin) / 1e6;
        EXPECT_NEAR(lengthMs, 60000.0 * Steps / double(c.tempo * c.division), 1e-6);
        rvStopPlay();
        takeMessages();
    }
}

TEST_F(PatternPlayback, StepsAfterAStallLandOnTheSchedule)
{
    // The output's latency decides which late steps still land in time: with none only the
    // step due last is played; with 15 ms the one before it too.
    struct Case {
        uint32_t latencyMicroseconds;
        std::vector<int> playedAfterStall;
    };
    const Case cases[] = {{0, {7}}, {15'000, {6, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latencyMicroseconds);
        platform::setTestRecorderLatency(c.latencyMicroseconds);
        division_ = 16;
        rvSetTiming(350, 16);                       // 10.714 ms steps
        const int64_t origin = clock_.load() + Ms;  // the first tick starts the run
        ASSERT_EQ(play(PLAY_PATTERN), 1);
        auto due = [&](int n) { return dueOfStep(origin, n, 350, 16); };
        while (clock_.load() < due(4)) advance(1);
        takeSteps(channel_);
        takeMessages();
        tickAt(clock_.load() + 3 * (due(1) - origin));  // no tick for three periods, as in a stall
        std::vector<int64_t> played;
        for (const auto& step : takeSteps(channel_)) played.push_back(step.dueNs);
        std::vector<int64_t> expected;
        for (int n : c.playedAfterStall) expected.push_back(due(n));
        EXPECT_EQ(played, expected);
        // From here on every step is sent by the first millisecond tick at its due time.
        std::vector<int64_t> dues, lateness;
        while (clock_.load() < due(12)) {
            advance(1);
            for (const auto& step : takeSteps(channel_)) {
                dues.push_back(step.dueNs);
                lateness.push_back(clock_.load() - step.dueNs);
            }
        }
        EXPECT_EQ(dues, (std::vector<int64_t>{due(8), due(9), due(10), due(11), due(12)}));
        for (int64_t late : lateness) {
            EXPECT_GE(late, 0);
            EXPECT_LT(late, Ms);
        }
        // The measure kept its place: the last step played column 12.
        const std::vector<PostedMessage> posted = takeMessages(WM_ENGINE_STEP);
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(posted.back().lParam, packWords(12, 0));
        rvStopPlay();
        takeMessages();
    }
}

// A step skipped after a stall drops its hits too; the hits of the step before, computed before
// the stall, still go out, late.
TEST_F(PatternPlayback, AStepSkippedAfterAStallDropsItsHits)
{
    division_ = 16;
    rvSetTiming(350, 16);  // 10.714 ms steps
    for (int step = 0; step < 16; ++step) {
        setCell(0, 0, step, 100);
        setCellRatchet(doc(), 0, 0, step, 4);
    }
    const int64_t origin = clock_.load() + Ms;
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    auto due = [&](int n) { return dueOfStep(origin, n, 350, 16); };
    while (clock_.load() < due(4)) advance(1);
    platform::clearRecordedMidiMessages();
    tickAt(clock_.load() + 3 * (due(1) - origin));  // no tick for three periods, as in a stall
    while (clock_.load() < due(8) - Ms) advance(1);
    std::vector<int64_t> hits;
    for (const auto& recorded : platform::recordedMidiMessages())
        if (recorded.message == noteOn(channel_, 35, 100)) hits.push_back(recorded.dueNs);
    rvStopPlay();
    std::vector<int64_t> expected;
    for (int hit = 1; hit < 4; ++hit) expected.push_back(due(4) + (hit * (due(5) - due(4))) / 4);
    for (int hit = 0; hit < 4; ++hit) expected.push_back(due(7) + (hit * (due(8) - due(7))) / 4);
    ASSERT_EQ(hits.size(), expected.size()) << ::testing::PrintToString(hits);
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(double(hits[i]), double(expected[i]), 1.0) << i;
}

TEST_F(PatternPlayback, ATempoChangeMidRunHasNoJump)
{
    const int64_t origin = clock_.load();
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    for (int n = 0; n <= 3; ++n) tickAt(dueOfStep(origin, n, 120, 4));
    takeSteps(channel_);
    const int64_t third = dueOfStep(origin, 3, 120, 4);
    tickAt(third + 40 * Ms);
    rvSetTiming(121, 4);  // from step 3 on, 123.97 ms a step
    for (int k = 1; k <= 3; ++k) {
        const int64_t due = dueOfStep(third, k, 121, 4);
        tickAt(due - 1);
        EXPECT_TRUE(takeSteps(channel_).empty());
        tickAt(due);
        const auto steps = takeSteps(channel_);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].dueNs, due);
    }
}

TEST_F(PatternPlayback, ALateTickDelaysOneStepAndTheBeatKeepsItsPlace)
{
    rvSetTiming(350, 16);  // 10.714 ms steps
    const int64_t origin = clock_.load() + Ms;
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);  // step 0, and the start of the run
    ASSERT_EQ(takeMessages(WM_ENGINE_STEP).size(), 1u);
    takeSteps(channel_);
    tickAt(dueOfStep(origin, 1, 350, 16) + 2 * Ms);  // the tick for step 1 comes two ms late
    const auto late = takeSteps(channel_);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].dueNs, dueOfStep(origin, 1, 350, 16)) << "sent late, stamped with its due time";
    tickAt(dueOfStep(origin, 2, 350, 16) - 1);
    EXPECT_EQ(takeMessages(WM_ENGINE_STEP).size(), 1u) << "only the late step was reported";
    tickAt(dueOfStep(origin, 2, 350, 16));
    EXPECT_EQ(takeMessages(WM_ENGINE_STEP).size(), 1u) << "the next step is back on the beat";
}

TEST_F(PatternPlayback, PatternIndexOutsideTheStoreSoundsNothing)
{
    storeCurrentPattern(doc(), 100);
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10)}));
    storeCurrentPattern(doc(), -1);
    advance(125);
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10)}));
}

class SongPlayback : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const int8_t song[] = {1, 4, -1};
        std::copy(std::begin(song), std::end(song), doc().session.songPlayBuffer);
        setCell(1, 0, 0, 11);
        setCell(4, 1, 0, 44);
        division_ = 2;
        beats_ = 2;
        rvSetTiming(300, 2);  // 100 ms
    }
};

TEST_F(SongPlayback, PlaysEachEntryForOneMeasureAndStopsAfterTheLast)
{
    ASSERT_EQ(play(PLAY_SONG, 0), 1);
    // The last step sounds for its full 100 ms: the song stops at the bar line, not before.
    advance(1 + 100 * 7 + 99, true);
    EXPECT_EQ(engine::engineState().Playing.load(), 1);
    advance(1, true);
    const std::vector<PostedMessage> messages = takeMessages();
    // Every step moves the play cursor in the window of the entry's pattern, as in pattern mode.
    std::vector<PostedMessage> expected;
    for (uint32_t pattern : {1u, 4u})
        for (uint32_t position = 0; position < 4; ++position) {
            const auto column = uint32_t(doc().session.stepTable[position]);
            expected.push_back({WM_ENGINE_STEP, 0, packWords(column, pattern)});
            if (position % 2 == 0) expected.push_back({WM_ENGINE_BEAT, 0, packWords(position / 2 + 1, pattern + 1)});
        }
    expected.push_back({WM_ENGINE_STOPPED, 0, 0});
    EXPECT_EQ(messages, expected);
    const std::vector<uint32_t> sent = takeSent();
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent[1], noteOn(10, 35, 11));
    EXPECT_EQ(sent[6], noteOn(10, 36, 44));
    EXPECT_EQ(engine::engineState().Playing.load(), 0);
    advance(500, true);
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(SongPlayback, StartingAtTheSecondEntryPlaysOnlyIt)
{
    ASSERT_EQ(play(PLAY_SONG, 1), 1);
    advance(1 + 100 * 4, true);
    const std::vector<PostedMessage> messages = takeMessages();
    ASSERT_EQ(messages.size(), 7u);  // four steps, two beats, the stop
    EXPECT_EQ(messages[0].lParam, packWords(uint32_t(doc().session.stepTable[0]), 4));
    EXPECT_EQ(messages[1].lParam, packWords(1, 5));
    EXPECT_EQ(messages[6].message, uint32_t(WM_ENGINE_STOPPED));
}

TEST_F(SongPlayback, ASongThatStartsOnItsEndStopsAtOnce)
{
    ASSERT_EQ(play(PLAY_SONG, 2), 1);
    advance(1, true);
    EXPECT_EQ(takeMessages(), (std::vector<PostedMessage>{{WM_ENGINE_STOPPED, 0, 0}}));
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(engine::engineState().Playing.load(), 0);
    EXPECT_EQ(play(PLAY_SONG, 0), 1);  // and the next start works
}

}  // namespace
}  // namespace engine_tests
