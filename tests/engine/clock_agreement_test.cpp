// The test recorder on a hand-driven clock, live play on the timer thread and a render receive
// the same events for the same document, also with groove (the JACK port: see
// jack_integration_test).
#include "engine/clock_agreement.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "document/song_operations.h"
#include "engine/engine_test_fixture.h"
#include "engine/pelosyn.h"
#include "platform/midi_test_devices.h"

namespace engine_tests {
namespace {

constexpr uint32_t RenderRate = 44100;

// Where step k of a run at `tempo` falls on a clock of `rate` ticks a second, from step 0.
int64_t stepTime(int k, uint16_t tempo, uint64_t rate)
{
    return int64_t(uint64_t(k) * 60 * rate / (uint64_t(tempo) * AgreementDivision));
}

template <bool ManualTimer>
class Agreement : public EngineTest, public ::testing::WithParamInterface<AgreementCase> {
protected:
    Agreement() : EngineTest(ManualTimer) {}
    void SetUp() override
    {
        EngineTest::SetUp();
        fillAgreementDocument(doc());
        GetParam().arrange(doc());
        division_ = AgreementDivision;
        beats_ = AgreementBeats;
        channel_ = doc().session.Channel;
        rendered_ = renderedEvents(doc(), GetParam(), RenderRate);
        rvSetTiming(GetParam().tempo, AgreementDivision);
    }
    std::vector<TimedMessage> rendered_;
};

using RecorderAgreement = Agreement<true>;
using LiveAgreement = Agreement<false>;

size_t cutsIn(const std::vector<uint32_t>& messages)
{
    return size_t(std::count(messages.begin(), messages.end(), allNotesOff(10)));
}

// The render itself: each step at its frame, one cut a step, keys and velocities as data bytes.
TEST_P(RecorderAgreement, ARenderPlaysEachStepAtItsFrameWithDataBytesOnly)
{
    const AgreementCase& c = GetParam();
    const std::vector<uint32_t> messages = messagesOf(rendered_);
    ASSERT_EQ(cutsIn(messages), size_t(c.steps));
    int step = 0;
    for (const TimedMessage& event : rendered_) {
        EXPECT_LE(event.message >> 8 & 0xFF, 127u) << std::hex << event.message;
        EXPECT_LE(event.message >> 16 & 0xFF, 127u) << std::hex << event.message;
        if (event.message == allNotesOff(10)) {
            EXPECT_EQ(int64_t(event.frame), stepTime(step, c.tempo, RenderRate)) << "step " << step;
            ++step;
        }
    }
    // A key whose low byte is 200 sounds 127, and the highest velocity goes out as it is.
    EXPECT_NE(std::find(messages.begin(), messages.end(), noteOn(10, 127, 127)), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), noteOn(10, 36, 127)), messages.end());
    // Velocity 40 + p marks pattern index p: the song after an ending entry never sounds.
    if (c.name == "song_ended_by_an_entry_outside_1_to_100") {
        EXPECT_EQ(std::find(messages.begin(), messages.end(), noteOn(10, 127, 41)), messages.end());
    }
}

TEST_P(RecorderAgreement, ReceivesWhatARenderFeedsTheSynthesizer)
{
    const AgreementCase& c = GetParam();
    ASSERT_EQ(play(c.mode), 1);
    const bool song = c.mode == PLAY_SONG;
    const std::vector<uint32_t> expected = messagesOf(rendered_);
    // A pattern until it has played its steps; a song for a minute of the test's clock, long
    // after its end, so that anything played after the end shows.
    for (int ms = 0; ms < 60000 && (song || platform::recordedMidiMessageCount() < expected.size()); ++ms)
        advance(1, song);
    std::vector<platform::RecordedMidiMessage> recorded = platform::recordedMidiMessages();
    rvStopPlay();
    std::vector<uint32_t> sent;
    for (const auto& message : recorded) sent.push_back(message.message);
    if (!song) sent.resize(std::min(sent.size(), expected.size()));
    EXPECT_EQ(sent, expected);
    // Each step is due on the schedule of the tempo set before the start.
    int step = 0;
    for (const auto& message : recorded) {
        if (message.message != allNotesOff(10) || step >= c.steps) continue;
        EXPECT_EQ(message.dueNs - recorded.front().dueNs, stepTime(step, c.tempo, 1'000'000'000)) << "step " << step;
        ++step;
    }
    if (song) {
        EXPECT_EQ(takeMessages(WM_ENGINE_STOPPED).size(), 1u);
    }
}

// The real timer thread wakes for each step and hit: the same messages as the render, none
// sent before its due time, or a hit earlier than the output's latency before it.
TEST_P(LiveAgreement, ReceivesWhatARenderFeedsTheSynthesizer)
{
    const AgreementCase& c = GetParam();
    // A step is only skipped when it comes later than the output's latency: a busy machine
    // delays the timer thread, and that must not drop a step here.
    constexpr int64_t LatencyNs = 2'000'000'000;
    platform::setTestRecorderLatency(LatencyNs / 1000);
    ASSERT_EQ(play(c.mode), 1);
    const std::vector<uint32_t> expected = messagesOf(rendered_);
    ASSERT_TRUE(platform::waitForRecordedMidiMessages(expected.size(), 30000));
    rvStopPlay();
    std::vector<platform::RecordedMidiMessage> recorded = platform::recordedMidiMessages();
    if (c.mode == PLAY_PATTERN) recorded.resize(expected.size());
    std::vector<uint32_t> sent;
    for (const auto& message : recorded) {
        sent.push_back(message.message);
        EXPECT_GE(message.timeNs, message.dueNs - LatencyNs) << std::hex << message.message;
    }
    EXPECT_EQ(sent, expected);
}

using RecorderGroove = Agreement<true>;

// The render of a groove: every hit at its own frame, each step's cut at the earlier of its grid
// frame and its first hit, all in time order.
TEST_P(RecorderGroove, ARenderPlaysEachHitAtItsOwnFrame)
{
    const AgreementCase& c = GetParam();
    EXPECT_TRUE(std::is_sorted(rendered_.begin(), rendered_.end(),
                               [](const TimedMessage& a, const TimedMessage& b) { return a.frame < b.frame; }));
    std::vector<TimedMessage> sorted = rendered_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TimedMessage& a, const TimedMessage& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.message < b.message;
    });
    const std::vector<TimedMessage> expected = expectedGrooveEvents(doc(), c, RenderRate);
    EXPECT_EQ(sorted, expected);
    // The case does what it is for: hits between the grid frames, cuts moved before them, hits
    // lost to the probability, and in the song hits after the last bar line.
    const int64_t stepFrames = stepTime(1, c.tempo, RenderRate);
    const auto offGrid = [&](const TimedMessage& m) { return int64_t(m.frame) % stepFrames != 0; };
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [&](const TimedMessage& m) { return m.message == allNotesOff(10) && offGrid(m); }));
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), offGrid), c.steps);
    if (c.mode == PLAY_SONG) {
        EXPECT_GT(int64_t(expected.back().frame), stepTime(c.steps, c.tempo, RenderRate));
    }
}

// On a hand-driven clock ticking every millisecond, each hit goes out at the first tick at or
// after its due time, with the due time the render gives it (to its frame). An output that places
// what it is sent in time gets hits as far ahead as its latency, so the timer wakes less often.
TEST_P(RecorderGroove, SendsEachHitAtTheTickOfItsDueTimeAsARenderPlacesIt)
{
    const AgreementCase& c = GetParam();
    const bool song = c.mode == PLAY_SONG;
    for (const int64_t latency : {int64_t(0), 10 * Ms}) {
        SCOPED_TRACE(latency);
        platform::setTestRecorderLatency(uint32_t(latency / 1000));
        ASSERT_EQ(play(c.mode), 1);
        std::vector<platform::RecordedMidiMessage> recorded;
        int early = 0, late = 0, ahead = 0;
        for (int ms = 0; ms < 60000 && (song || recorded.size() < rendered_.size()); ++ms) {
            advance(1, song);
            const int64_t now = clock_.load();
            for (const auto& message : platform::recordedMidiMessages()) {
                early += message.dueNs - latency > now;
                late += message.dueNs <= now - Ms;
                ahead += message.dueNs > now + Ms;
                recorded.push_back(message);
            }
            platform::clearRecordedMidiMessages();
        }
        rvStopPlay();
        EXPECT_EQ(takeMessages(WM_ENGINE_STOPPED).size(), 1u);
        EXPECT_EQ(early, 0) << "messages sent before their due time, less the output's latency";
        EXPECT_EQ(late, 0) << "messages held past the tick of their due time";
        EXPECT_EQ(ahead > 0, latency > 0) << ahead << " messages sent ahead";
        if (!song) recorded.resize(std::min(recorded.size(), rendered_.size()));
        ASSERT_EQ(recorded.size(), rendered_.size());
        const double frameNs = 1e9 / RenderRate;
        for (size_t i = 0; i < recorded.size(); ++i) {
            EXPECT_EQ(recorded[i].message, rendered_[i].message) << "message " << i;
            EXPECT_NEAR(double(recorded[i].dueNs - recorded.front().dueNs), double(rendered_[i].frame) * frameNs,
                        frameNs)
                << "message " << i;
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<AgreementCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, RecorderAgreement, ::testing::ValuesIn(agreementCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Cases, LiveAgreement, ::testing::ValuesIn(agreementCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Cases, RecorderGroove, ::testing::ValuesIn(grooveAgreementCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Groove, LiveAgreement, ::testing::ValuesIn(grooveAgreementCases()), caseName);

}  // namespace
}  // namespace engine_tests
