// The groove on a JACK port: each hit at its own frame, also in a later period than its step's.
#include "document/groove_edit.h"
#include "engine/jack_probe.h"

namespace engine_tests {
namespace {

// Swing 66 % at Division 4 and tempo 120, a kick on every step: the kicks come 165 ms and 85 ms
// apart in turn (7920 and 4080 frames), to the frame.
TEST_F(JackIntegration, SwungKicksAlternate165And85MsApart)
{
    for (int step = 0; step < 16; ++step) setCell(0, 0, step, 100);
    setPatternSwing(doc(), 0, 660);
    doc().values.Division = 4;
    rvSetTiming(120, 4);
    constexpr size_t Kicks = 18;
    // As the program starts it: the document hands its groove to the engine.
    ASSERT_TRUE(playPattern(doc(), 0)) << ::testing::PrintToString(boxes_.texts());
    // A cut and a kick a step.
    pumpUntil([&] { return probe_->heardCount() >= mark_ + 2 * Kicks; });
    stopPlayback(doc());
    const std::optional<std::vector<HeardEvent>> heard = heardBeforeMarker(mark_);
    std::vector<jack_nframes_t> kicks;
    for (const HeardEvent& event : heard.value_or(std::vector<HeardEvent>{}))
        if (event.message == noteOn(10, 35, 100)) kicks.push_back(event.frame);
    const auto apart = [&](size_t i) { return int64_t(int32_t(kicks[i + 1] - kicks[i])); };
    const auto wanted = [](size_t i) { return i % 2 == 0 ? int64_t(SampleRate) * 165 / 1000 : SampleRate * 85 / 1000; };
    bool wrong = !heard || kicks.size() < Kicks;
    for (size_t i = 0; !wrong && i + 1 < kicks.size(); ++i) wrong = std::abs(apart(i) - wanted(i)) > 1;
    if (serverDroppedCycles(wrong)) return;
    ASSERT_TRUE(heard) << "the marker sent after the stop never came";
    ASSERT_GE(kicks.size(), Kicks);
    for (size_t i = 0; i + 1 < kicks.size(); ++i)
        EXPECT_NEAR(apart(i), wanted(i), 1) << "kicks " << i << " and " << i + 1;
}

// The port's process callback plays a groove as a render does: the same hits, in the same order,
// each at the render's frame (counted from the run's first event), within a frame.
TEST_F(JackIntegration, PlaysAGrooveAsARenderAtItsFrames)
{
    for (const AgreementCase& c : grooveAgreementCases()) {
        SCOPED_TRACE(c.name);
        arrangeAgreementCase(c);
        const std::vector<TimedMessage> rendered = renderedEvents(doc(), c, SampleRate);
        const std::vector<uint32_t> expected = messagesOf(rendered);
        const std::optional<std::vector<HeardEvent>> heard = playAgreementCase(c, c.tempo, expected.size());
        std::vector<HeardEvent> events = heard.value_or(std::vector<HeardEvent>{});
        if (c.mode == PLAY_PATTERN) events.resize(std::min(events.size(), expected.size()));
        std::vector<uint32_t> messages;
        bool wrong = events.size() != expected.size();
        for (size_t i = 0; i < events.size(); ++i) {
            messages.push_back(events[i].message);
            const int64_t at = int64_t(int32_t(events[i].frame - events[0].frame));
            wrong = wrong || events[i].message != expected[i] || std::abs(at - int64_t(rendered[i].frame)) > 1;
        }
        if (serverDroppedCycles(wrong)) continue;
        ASSERT_TRUE(heard) << "the marker sent after the stop never came";
        EXPECT_EQ(messages, expected);
        for (size_t i = 0; i < events.size() && i < rendered.size(); ++i)
            EXPECT_NEAR(double(int32_t(events[i].frame - events[0].frame)), double(rendered[i].frame), 1.0)
                << "event " << i;
    }
}

}  // namespace
}  // namespace engine_tests
