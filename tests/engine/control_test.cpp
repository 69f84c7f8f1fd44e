// The exported operations' contract: the step period, refusals while playing, the preview note,
// the stop, and the device and timer error boxes.
#include <gtest/gtest.h>

#include "engine/devices.h"
#include "engine/engine_test_fixture.h"
#include "engine/pelosyn.h"
#include "platform/midi_services.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"

namespace engine_tests {
namespace {

// The quotient is cut to whole milliseconds, not rounded: 60000 / (350 * 16) is 10.7 and gives 10,
// 60000 / (90 * 7) is 95.2 and gives 95.
TEST(SetTiming, StepPeriodIsSixtyThousandOverTempoTimesDivision)
{
    struct Case {
        uint32_t tempo, division, period;
    };
    const Case cases[] = {{120, 4, 125},
                          {100, 3, 200},
                          {350, 16, 10},
                          {90, 7, 95},
                          {8, 2, 3750},
                          {120, 16, 31},
                          // only the low 16 bits of each argument count
                          {0x10000 + 120, 0x50004, 125}};
    for (const Case& c : cases) {
        EXPECT_EQ(rvSetTiming(c.tempo, c.division), c.period) << c.tempo << " " << c.division;
        // The stored period is checked besides the return value, because playback takes its steps
        // from the engine state.
        EXPECT_EQ(engine::engineState().StepPeriod.load(), c.period);
    }
}

TEST(SetTiming, ZeroTempoOrDivisionKeepsThePeriod)
{
    rvSetTiming(120, 4);
    // A refused call returns the period still in force, here the 125 ms set by the first call.
    EXPECT_EQ(rvSetTiming(0, 4), 125u);
    EXPECT_EQ(rvSetTiming(120, 0), 125u);
    // The low 16 bits of 0x10000 are zero, so this counts as a zero tempo although the argument is
    // not zero.
    EXPECT_EQ(rvSetTiming(0x10000, 4), 125u);
    EXPECT_EQ(engine::engineState().StepPeriod.load(), 125u);
}

using PlaybackControl = EngineTest;

TEST_F(PlaybackControl, RefusalsWhilePlayingChangeNothing)
{
    // The only filled cell is at step 1, so its note is due 125 ms after the first tick and is
    // still to come when the refused calls are made.
    setCell(0, 0, 1, 99);
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    takeSent();
    std::vector<int32_t> otherTable(64, 63);
    // Division, mode, channel, beats and step table all differ from the running playback. Had the
    // refused call stored one of them, the note checked below could come out at another time or on
    // another channel.
    EXPECT_EQ(rvPlayBack(doc().tables.patternStore, &doc().tables.drumKit, 3, PLAY_SONG, &doc().session.CurrentPattern,
                         1, 3, otherTable.data(), doc().session.songPlayBuffer, 0),
              0);
    // The preview is refused during playback as well and must not slip a message in between the
    // pattern's own.
    rvSendMidiEvent(0x99, 40, 100);
    EXPECT_TRUE(takeSent().empty());
    advance(125);  // the running playback goes on with its own values
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{allNotesOff(10), noteOn(10, 35, 99)}));
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(PlaybackControl, StopPostsStoppedOnceAndNothingWhenIdle)
{
    rvStopPlay();
    EXPECT_TRUE(takeMessages().empty());
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    // Both records are emptied here, so what is collected after the stop comes from the stop
    // alone.
    takeMessages();
    takeSent();
    rvStopPlay();
    EXPECT_EQ(takeMessages(), (std::vector<PostedMessage>{{WM_ENGINE_STOPPED, 0, 0}}));
    rvStopPlay();
    EXPECT_TRUE(takeMessages().empty());
    EXPECT_TRUE(takeSent().empty());  // no All Notes Off on stopping
    EXPECT_EQ(engine::engineState().outputDevice.load(), nullptr);
    // A new start steps at its first tick, at position 0 again.
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    advance(1);
    const std::vector<PostedMessage> steps = takeMessages(WM_ENGINE_STEP);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].lParam, packWords(0, 0));
}

TEST_F(PlaybackControl, PreviewNoteSendsOneMessageAndClosesTheDevice)
{
    // The low bytes 0x99, 0x28 and 0x7F are packed as status, data1 << 8 and data2 << 16, which
    // makes 0x7F2899.
    rvSendMidiEvent(0x199, 0x128, 0x17F);  // only the low byte of each counts
    EXPECT_EQ(takeSent(), (std::vector<uint32_t>{0x7F2899u}));
    EXPECT_EQ(engine::engineState().outputDevice.load(), nullptr);
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(PlaybackControl, MissingOutputDeviceShowsItsBoxAndRefuses)
{
    struct Case {
        const char* output;  // nullptr: the value is absent
        bool keyExists;
    };
    for (const Case& c : {Case{"No Such Device", true}, Case{nullptr, true}, Case{nullptr, false}}) {
        // The fixture's SetUp has already stored a valid output, so each case starts from settings
        // of its own. They last until the end of the loop pass.
        testing_support::PrivateSettings fresh;
        // With a null output, storeDevices writes just the input. The key then exists without an
        // output value, which differs from the last case, where nothing is written.
        if (c.keyExists) storeDevices(c.output, platform::TestInputName);
        boxes_.clear();
        EXPECT_EQ(play(PLAY_PATTERN), 0);
        rvSendMidiEvent(0x99, 40, 100);
        // One box comes from the refused start and one from the refused preview note.
        ASSERT_EQ(boxes_.shown().size(), 2u);
        for (const auto& box : boxes_.shown()) {
            EXPECT_EQ(box.text, "Invalid or no output device installed!");
            EXPECT_EQ(box.caption, "Error");
            EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
        }
        EXPECT_TRUE(takeSent().empty());
        EXPECT_EQ(engine::engineState().Playing.load(), 0);
    }
}

TEST_F(PlaybackControl, RecordWithoutInputClosesTheOutputAgain)
{
    testing_support::PrivateSettings fresh;
    // The output name is valid and the input name matches no device, so it is the input that makes
    // the start fail.
    storeDevices(platform::TestRecorderName, "Gone Input");
    EXPECT_EQ(play(PLAY_RECORD), 0);
    ASSERT_EQ(boxes_.texts(), std::vector<std::string>{"Invalid or no input device installed!"});
    EXPECT_EQ(boxes_.shown()[0].caption, "Error");
    // A refused start must leave no device open and no playing flag set, or the next start would
    // be refused too.
    EXPECT_EQ(engine::engineState().outputDevice.load(), nullptr);
    EXPECT_EQ(engine::engineState().Playing.load(), 0);
    EXPECT_EQ(engine::engineState().InputOpen.load(), 0);
}

TEST(DeviceErrors, TextsCaptionAndIcon)
{
    struct Case {
        uint32_t code;
        const char* text;
    };
    // Codes 1 and 9999 have no text of their own and fall back to the general one.
    const Case cases[] = {{2, "Specified device ID is out of range."},
                          {4, "Specified device is already allocated."},
                          {7, "Unable to allocate or lock memory."},
                          {66, "Midi Mapper has no map."},
                          {68, "Midi Mapper is not installed."},
                          {100, "No Timer capabilities. Library won't be configured."},
                          {101, "I'm already playing!"},
                          {102, "I'm not playing!"},
                          {1, "General error opening device."},
                          {9999, "General error opening device."}};
    testing_support::MessageBoxRecorder boxes;
    for (const Case& c : cases) {
        boxes.clear();
        engine::ShowDeviceError(c.code);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.text);
        EXPECT_EQ(boxes.shown()[0].caption, "Tarvenoli - Error");
        EXPECT_EQ(boxes.shown()[0].icon, platform::MessageIcon::Warning);
        // The text also stays in the engine's NameBuffer after the box has been shown.
        EXPECT_STREQ(engine::engineState().NameBuffer, c.text);
    }
}

TEST(TimerResolution, SmallestPeriodOfTheTimerAtLeastOne)
{
    testing_support::MessageBoxRecorder boxes;
    EXPECT_EQ(engine::ChooseTimerResolution(), 1);
    EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
}  // namespace engine_tests
