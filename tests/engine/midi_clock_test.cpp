// MIDI clock out: 24 ticks a beat on the schedule of the steps, Start or Song Position Pointer
// and Continue at the start, Stop at the stop.
#include <gtest/gtest.h>

#include "document/groove_edit.h"
#include "engine/engine_test_fixture.h"
#include "engine/pelosyn.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"

namespace engine_tests {
namespace {

constexpr uint32_t Clock = 0xF8, Start = 0xFA, Continue = 0xFB, Stop = 0xFC;

class MidiClock : public EngineTest {
protected:
    static void sendClock(const char* value)
    {
        platform::writeSetting(platform::MidiSettingsKey, "Send MIDI Clock", value);
    }

    // Ticks every millisecond up to `untilNs` (or the song's end), then stops.
    std::vector<platform::RecordedMidiMessage> playUntil(uint32_t mode, int32_t songStart, int64_t untilNs)
    {
        platform::clearRecordedMidiMessages();
        EXPECT_EQ(play(mode, songStart), 1);
        while (clock_.load() < untilNs && engine::engineState().Playing.load()) advance(1, mode == PLAY_SONG);
        rvStopPlay();
        takeMessages();
        return platform::recordedMidiMessages();
    }

    // The clock's own messages, and the due times of its ticks.
    static std::vector<uint32_t> systemMessages(const std::vector<platform::RecordedMidiMessage>& recorded)
    {
        std::vector<uint32_t> messages;
        for (const auto& r : recorded)
            if ((r.message & 0xF0) == 0xF0 && r.message != Clock) messages.push_back(r.message);
        return messages;
    }
    static std::vector<int64_t> clockDues(const std::vector<platform::RecordedMidiMessage>& recorded)
    {
        std::vector<int64_t> dues;
        for (const auto& r : recorded)
            if (r.message == Clock) dues.push_back(r.dueNs);
        return dues;
    }
};

TEST_F(MidiClock, TwentyFourTicksABeatOnTheirOwnDueTimesBetweenStartAndStop)
{
    // At Division 16 a tick comes every 2/3 of a step: only every third meets a step.
    sendClock("ON");
    division_ = 16;
    rvSetTiming(120, 16);
    const int64_t origin = clock_.load() + Ms;                             // the first tick starts the run
    const auto recorded = playUntil(PLAY_PATTERN, 0, origin + 1000 * Ms);  // two beats
    const std::vector<int64_t> dues = clockDues(recorded);
    ASSERT_EQ(dues.size(), 49u);  // ticks 0 to 48, the last one at the third beat
    for (size_t k = 0; k < dues.size(); ++k) EXPECT_EQ(dues[k], origin + int64_t(k) * 60'000'000'000 / (120 * 24)) << k;
    EXPECT_EQ(systemMessages(recorded), (std::vector<uint32_t>{Start, Stop}));
    EXPECT_EQ(recorded.front().message, Start);
    EXPECT_EQ(recorded.back().message, Stop);
    EXPECT_GE(recorded.back().dueNs, dues.back());
    // Where a tick and a step meet, the tick goes first; the beat's step follows at once.
    int beatSteps = 0;
    for (size_t i = 0; i + 1 < recorded.size(); ++i) {
        const bool beatStep =
            recorded[i + 1].message == allNotesOff(channel_) && (recorded[i + 1].dueNs - origin) % (500 * Ms) == 0;
        if (beatStep) {
            EXPECT_EQ(recorded[i].message, Clock) << i;
            ++beatSteps;
        }
    }
    EXPECT_EQ(beatSteps, 3);
}

TEST_F(MidiClock, ASongFromItsFirstMeasureStartsAndFromALaterOneContinuesAtItsPosition)
{
    sendClock("ON");
    const int8_t song[] = {1, 4, 0, 2, -1};
    std::copy(std::begin(song), std::end(song), doc().session.songPlayBuffer);
    division_ = 2;
    beats_ = 2;
    rvSetTiming(300, 2);  // 100 ms steps, 8 steps for two measures
    struct Case {
        int32_t songStart;
        std::vector<uint32_t> system;
        size_t ticks;
    };
    // Measure 3 starts at 2 measures x 2 beats x 4 sixteenths = MIDI beat 16.
    const Case cases[] = {{0, {Start, Stop}, 24 * 8}, {2, {shortMessage(0xF2, 16, 0), Continue, Stop}, 24 * 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.songStart);
        const int64_t origin = clock_.load();
        const auto recorded = playUntil(PLAY_SONG, c.songStart, origin + 60'000 * Ms);
        EXPECT_EQ(engine::engineState().Playing.load(), 0) << "the song ended by itself";
        EXPECT_EQ(systemMessages(recorded), c.system);
        // The last step sounds for its full length: every beat has its 24 ticks, and the Stop
        // comes at the bar line, where the tick of the beat that never comes would be.
        const std::vector<int64_t> dues = clockDues(recorded);
        ASSERT_EQ(dues.size(), c.ticks);
        EXPECT_EQ(recorded.back().message, Stop);
        EXPECT_EQ(recorded.back().dueNs, dues.front() + int64_t(c.ticks) * 60'000'000'000 / (300 * 24));
        // The start messages come first, then the first tick.
        const size_t starts = c.system.size() - 1;
        ASSERT_GT(recorded.size(), starts);
        for (size_t i = 0; i < starts; ++i) EXPECT_EQ(recorded[i].message, c.system[i]);
        EXPECT_EQ(recorded[starts].message, Clock);
    }
}

// The groove moves hits, never the clock: the same ticks at the same times, the same hits as
// without a clock, and a song whose last hits fall after its bar line sends its Stop after them.
TEST_F(MidiClock, TheGrooveMovesNoTickAndASongStopsAfterItsLastHit)
{
    sendClock("ON");
    const int8_t song[] = {0, -1};
    std::copy(std::begin(song), std::end(song), doc().session.songPlayBuffer);
    for (int step = 0; step < 16; ++step) {
        setCell(0, 0, step, 100);
        setCell(0, 1, step, 90);
    }
    rvSetTiming(120, 4);  // 125 ms steps, a measure of 2 s
    const auto ticksOf = [&](const std::vector<platform::RecordedMidiMessage>& recorded) {
        std::vector<int64_t> ticks;
        for (const int64_t due : clockDues(recorded)) ticks.push_back(due - recorded.front().dueNs);
        return ticks;
    };
    const auto plain = playUntil(PLAY_SONG, 0, clock_.load() + 60'000 * Ms);
    setPatternSwing(doc(), 0, 750);
    setHumanizeVelocity(doc(), 0, 30);
    setLineOffset(doc(), 0, 0, 20);
    setLineOffset(doc(), 0, 1, -20);
    setCellRatchet(doc(), 0, 0, 15, 4);  // swung by half a step: its last hit 7/8 of a step late, then 20 ms
    const auto grooved = playUntil(PLAY_SONG, 0, clock_.load() + 60'000 * Ms);
    sendClock("OFF");
    const auto withoutClock = playUntil(PLAY_SONG, 0, clock_.load() + 60'000 * Ms);
    // The steps are worked out ahead of their ticks: the hits lie where they lie without a clock.
    const auto notesOf = [](const std::vector<platform::RecordedMidiMessage>& recorded) {
        std::vector<std::pair<uint32_t, int64_t>> notes;
        for (const auto& r : recorded)
            if ((r.message & 0xF0) != 0xF0) notes.emplace_back(r.message, r.dueNs - recorded.front().dueNs);
        return notes;
    };
    EXPECT_EQ(notesOf(grooved), notesOf(withoutClock));
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(grooved.empty());
    EXPECT_EQ(ticksOf(grooved), ticksOf(plain));
    EXPECT_EQ(ticksOf(plain).size(), 24u * 4);
    EXPECT_EQ(systemMessages(grooved), (std::vector<uint32_t>{Start, Stop}));
    const auto lastNote = [](const std::vector<platform::RecordedMidiMessage>& recorded) {
        return *std::find_if(recorded.rbegin(), recorded.rend(),
                             [](const platform::RecordedMidiMessage& r) { return (r.message & 0xF0) == 0x90; });
    };
    const int64_t barLine = 2000 * Ms;
    EXPECT_EQ(plain.back().dueNs - plain.front().dueNs, barLine);
    EXPECT_GT(lastNote(grooved).dueNs - grooved.front().dueNs, barLine);
    EXPECT_EQ(grooved.back().message, Stop);
    EXPECT_EQ(grooved.back().dueNs, lastNote(grooved).dueNs);
}

TEST_F(MidiClock, OffByDefaultAndWhenSetOff)
{
    for (const char* value : {static_cast<const char*>(nullptr), "OFF"}) {
        if (value) sendClock(value);
        const int64_t origin = clock_.load();
        const auto recorded = playUntil(PLAY_PATTERN, 0, origin + 500 * Ms);
        EXPECT_TRUE(systemMessages(recorded).empty());
        EXPECT_TRUE(clockDues(recorded).empty());
        EXPECT_FALSE(recorded.empty());
    }
}

}  // namespace
}  // namespace engine_tests
