// Timed playback on the recording device, one hand-driven millisecond at a time.
#include <gtest/gtest.h>

#include "engine/engine_test_fixture.h"
#include "engine/pelosyn.h"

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
    doc().tables.stepTable[1] = 8;
    doc().tables.stepTable[4] = 5;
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
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10), noteOn(10, 38, 100), noteOn(10, 42, 90), noteOn(10, 59, 1)}));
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

TEST_F(PatternPlayback, StepGateWaitsOnePeriodFromTheLastStep)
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
    rvSetTiming(350, 16);  // 10 ms, long run out: the very next tick steps
    advance(1);
    EXPECT_EQ(takeSent().size(), 1u);
    EXPECT_EQ(takeMessages(WM_ENGINE_STEP).size(), 3u);
}

TEST_F(PatternPlayback, ALateTickDelaysOneStepAndTheBeatKeepsItsPlace)
{
    rvSetTiming(350, 16);  // 10 ms steps
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);  // step 0 at T
    ASSERT_EQ(takeMessages(WM_ENGINE_STEP).size(), 1u);
    advance(9);
    clock_.fetch_add(2);  // the tick due at T+10 comes two milliseconds late
    advance(1);
    EXPECT_EQ(takeMessages(WM_ENGINE_STEP).size(), 1u) << "the late step is played at T+12";
    advance(7);
    EXPECT_TRUE(takeMessages(WM_ENGINE_STEP).empty());
    advance(1);
    EXPECT_EQ(takeMessages(WM_ENGINE_STEP).size(), 1u) << "the next step is back on the beat at T+20";
}

TEST_F(PatternPlayback, StepGateSurvivesTheClockWrapping)
{
    clock_.store(0xFFFFFFF0u);
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    takeSent();
    advance(124);  // crosses 2^32
    EXPECT_TRUE(takeSent().empty());
    advance(1);
    EXPECT_EQ(takeSent().size(), 1u);
    clock_.store(2'000'000);
}

TEST_F(PatternPlayback, PatternIndexOutsideTheStoreSoundsNothing)
{
    setCurrentPattern(doc(), 100);
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10)}));
    setCurrentPattern(doc(), -1);
    advance(125);
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10)}));
}

class SongPlayback : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const int8_t song[] = {1, 4, -1};
        std::copy(std::begin(song), std::end(song), doc().tables.songPlayBuffer);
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
    advance(1 + 100 * 7, true);
    const std::vector<PostedMessage> messages = takeMessages();
    std::vector<PostedMessage> expected;
    for (uint32_t pattern : {2u, 5u})
        for (uint32_t beat : {1u, 2u})
            expected.push_back({WM_ENGINE_BEAT, 0, packWords(beat, pattern)});
    expected.push_back({WM_ENGINE_STOPPED, 0, 0});
    EXPECT_EQ(messages, expected);  // and no WM_ENGINE_STEP in song mode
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
    advance(1 + 100 * 3, true);
    const std::vector<PostedMessage> messages = takeMessages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].lParam, packWords(1, 5));
    EXPECT_EQ(messages[2].message, uint32_t(WM_ENGINE_STOPPED));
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
