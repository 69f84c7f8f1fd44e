// The test recorder on a hand-driven clock, live play on the timer thread and a render receive
// the same events for the same document (the JACK port: see jack_integration_test).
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

TEST_P(LiveAgreement, ReceivesWhatARenderFeedsTheSynthesizer)
{
    const AgreementCase& c = GetParam();
    // A step is only skipped when it comes later than the output's latency: a busy machine
    // delays the timer thread, and that must not drop a step here.
    platform::setTestRecorderLatency(2'000'000);
    ASSERT_EQ(play(c.mode), 1);
    const std::vector<uint32_t> expected = messagesOf(rendered_);
    ASSERT_TRUE(platform::waitForRecordedMidiMessages(expected.size(), 30000));
    rvStopPlay();
    std::vector<uint32_t> sent = takeSent();
    if (c.mode == PLAY_PATTERN) sent.resize(expected.size());
    EXPECT_EQ(sent, expected);
}

std::string caseName(const ::testing::TestParamInfo<AgreementCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, RecorderAgreement, ::testing::ValuesIn(agreementCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Cases, LiveAgreement, ::testing::ValuesIn(agreementCases()), caseName);

}  // namespace
}  // namespace engine_tests
