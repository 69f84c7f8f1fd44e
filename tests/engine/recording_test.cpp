// Record mode: note-ons of the playback channel from the fed test input reach the frame with
// the column played last, and with thru on go back out on the output device.
#include <gtest/gtest.h>

#include "engine/engine_callbacks.h"
#include "engine/engine_test_fixture.h"
#include "engine/pelosyn.h"
#include "platform/midi_test_devices.h"

namespace engine_tests {
namespace {

// Each test feeds raw short messages to the test input and reads two results: the WM_ENGINE_NOTE
// posts to the frame and the messages that reach the output recorder.
class Recording : public EngineTest {
protected:
    // Starts record mode and plays the first step (column 0).
    void startRecording(const char* thru)
    {
        // The thru setting has to be stored before play, which loads it at the start.
        storeDevices(nullptr, nullptr, thru);
        ASSERT_EQ(play(PLAY_RECORD), 1);
        advance(1);
        // Drop what the first step sent and posted, so that later takes hold only what the fed
        // input causes.
        takeSent();
        takeMessages();
    }
};

TEST_F(Recording, FiltersByChannelAndEchoesWithThru)
{
    struct Case {
        const char* name;
        uint32_t input;
        bool taken;
    };
    const Case cases[] = {
        {"note-on on channel 10", shortMessage(0x99, 38, 100), true},
        {"velocity 0 is a note like any other", shortMessage(0x99, 38, 0), true},
        {"note-on on channel 1", shortMessage(0x90, 38, 100), false},
        {"note-off on channel 10", shortMessage(0x89, 38, 64), false},
        {"controller on channel 10", shortMessage(0xB9, 7, 100), false},
        {"clock", 0xF8, false},
    };
    startRecording("ON");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::feedTestMidiInput(c.input));
        const std::vector<PostedMessage> notes = takeMessages(WM_ENGINE_NOTE);
        const std::vector<uint32_t> echoed = takeSent();
        if (c.taken) {
            // The key goes in the low word and the velocity in the high word: 38 and 100 pack to
            // 0x640026. The expected wParam is 0 because the clock stands still on column 0
            // through all the cases.
            const intptr_t packed = intptr_t((c.input >> 8 & 0xFF) | (c.input >> 16 & 0xFF) << 16);
            EXPECT_EQ(notes, (std::vector<PostedMessage>{{WM_ENGINE_NOTE, 0, packed}}));
            EXPECT_EQ(echoed, std::vector<uint32_t>{c.input});
        } else {
            EXPECT_TRUE(notes.empty());
            EXPECT_TRUE(echoed.empty());
        }
    }
}

TEST_F(Recording, WithThruOffNotesArePostedButNotEchoed)
{
    startRecording("OFF");
    ASSERT_TRUE(platform::feedTestMidiInput(shortMessage(0x99, 36, 90)));
    EXPECT_EQ(takeMessages(WM_ENGINE_NOTE).size(), 1u);
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(Recording, ANoteLandsOnTheColumnPlayedLast)
{
    startRecording("ON");
    // Column 0 played at 1 ms, so at 125 ms a step column 4 plays at 501 ms. The next 124 ms end
    // at 625 ms, one short of column 5.
    advance(125 * 4);  // columns 1 to 4
    advance(124);      // just before column 5
    ASSERT_TRUE(platform::feedTestMidiInput(shortMessage(0x99, 40, 70)));
    advance(1);
    ASSERT_TRUE(platform::feedTestMidiInput(shortMessage(0x99, 41, 71)));
    const std::vector<PostedMessage> notes = takeMessages(WM_ENGINE_NOTE);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].wParam, 4u);
    EXPECT_EQ(notes[1].wParam, 5u);
}

TEST_F(Recording, BeforeTheFirstStepTheCursorStandsOnTheFirstEntry)
{
    // A value other than 0 shows that the column is read from the step table, as no tick has run
    // when the note is fed.
    doc().session.stepTable[0] = 7;
    ASSERT_EQ(play(PLAY_RECORD), 1);
    ASSERT_TRUE(platform::feedTestMidiInput(shortMessage(0x99, 40, 70)));
    const std::vector<PostedMessage> notes = takeMessages(WM_ENGINE_NOTE);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, 7u);
}

TEST_F(Recording, OnlyDataNotificationsCount)
{
    startRecording("ON");
    // These calls carry a note-on that passes the channel filter, so only the notification type
    // can keep it out. Nothing is taken before the count below, so a post from this loop would
    // raise it above 1.
    for (uint32_t message : {platform::MIM_OPEN, platform::MIM_CLOSE, 964u, 965u})
        MidiRecFunc(nullptr, message, 0, shortMessage(0x99, 38, 100), 0);
    MidiRecFunc(nullptr, platform::MIM_DATA, 0, shortMessage(0x99, 38, 100), 0);
    EXPECT_EQ(takeMessages(WM_ENGINE_NOTE).size(), 1u);
}

TEST_F(Recording, InputIsClosedAfterTheStopAndThruIsReloadedAtEachStart)
{
    startRecording("ON");
    rvStopPlay();
    EXPECT_FALSE(platform::feedTestMidiInput(shortMessage(0x99, 38, 100)));
    EXPECT_EQ(engine::engineState().InputOpen.load(), 0);
    // The second start must open the input again and replace the thru state left by the first.
    startRecording("OFF");
    EXPECT_EQ(engine::engineState().ThruEnabled.load(), 0);
    ASSERT_TRUE(platform::feedTestMidiInput(shortMessage(0x99, 38, 100)));
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(Recording, PatternModeNeverOpensTheInput)
{
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    EXPECT_FALSE(platform::feedTestMidiInput(shortMessage(0x99, 38, 100)));
    EXPECT_TRUE(takeMessages(WM_ENGINE_NOTE).empty());
}

}  // namespace
}  // namespace engine_tests
