// Devices are found by their stored product name, the built-in synthesizer (the mapper, -1)
// before the numbered devices.
#include <gtest/gtest.h>

#include "engine/devices.h"
#include "engine/engine_state.h"
#include "engine/pelosyn.h"
#include "platform/midi_services.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

namespace engine_tests {
namespace {

// gtest builds a new fixture for each test, so settings_ is in place before SetUp runs and before
// store writes through it.
class DeviceLookup : public ::testing::Test {
protected:
    void SetUp() override { platform::installTestMidiDevices(); }
    void store(const char* valueName, const char* text)
    {
        platform::writeSetting(platform::MidiSettingsKey, valueName, text);
    }
    testing_support::PrivateSettings settings_;
};

TEST_F(DeviceLookup, OutputsByNameWithTheMapperFirst)
{
    platform::MidiOutCaps caps{};
    ASSERT_EQ(platform::midiOutGetDevCapsA(platform::MIDI_MAPPER, &caps), platform::MMSYSERR_NOERROR);
    struct Case {
        const char* stored;
        uint32_t id;
    };
    const Case cases[] = {{platform::SynthesizerProductName, uint32_t(-1)},
                          {platform::TestRecorderName, 0},
                          {"Test Recorder ", engine::NO_DEVICE},
                          {"test recorder", engine::NO_DEVICE},
                          {"", engine::NO_DEVICE}};
    // The near misses show that the match is exact: a trailing space or another letter case finds
    // NO_DEVICE. NameBuffer holds the stored text after a failed lookup too, and MapperListed is 1
    // whatever the outcome.
    for (const Case& c : cases) {
        store("Output", c.stored);
        EXPECT_EQ(engine::FindOutputDevice(), c.id) << c.stored;
        EXPECT_STREQ(engine::engineState().NameBuffer, c.stored);
        EXPECT_EQ(engine::engineState().MapperListed, 1);
    }
}

TEST_F(DeviceLookup, MissingKeyOrValueFindsNothing)
{
    EXPECT_EQ(engine::FindOutputDevice(), engine::NO_DEVICE);
    EXPECT_EQ(engine::FindInputDevice(), engine::NO_DEVICE);
    // Storing the input creates the settings key, so the last lookup meets a key without an
    // "Output" value, where the first two met no key at all.
    store("Input", platform::TestInputName);
    EXPECT_EQ(engine::FindOutputDevice(), engine::NO_DEVICE);
}

TEST_F(DeviceLookup, InputsCountFromZeroAndLoadTheThruSetting)
{
    struct Case {
        const char* thru;  // nullptr: absent
        int32_t enabled;
    };
    for (const Case& c : {Case{"ON", 1}, Case{"OFF", 0}, Case{"on", 0}, Case{nullptr, 0}}) {
        // New settings for each case: the last one must find no "Midi Thru" value rather than the
        // "on" stored just before it.
        testing_support::PrivateSettings fresh;
        store("Input", platform::TestInputName);
        if (c.thru) store("Midi Thru", c.thru);
        // Starts from 1, so that a 0 afterwards proves the lookup wrote it; the lower-case "on"
        // counts as off.
        engine::engineState().ThruEnabled = 1;
        EXPECT_EQ(engine::FindInputDevice(), 0u);
        EXPECT_EQ(engine::engineState().ThruEnabled.load(), c.enabled) << (c.thru ? c.thru : "absent");
    }
    store("Input", platform::TestRecorderName);
    EXPECT_EQ(engine::FindInputDevice(), engine::NO_DEVICE);
    // Thru is cleared even when the lookup fails.
    testing_support::PrivateSettings fresh;
    engine::engineState().ThruEnabled = 1;
    EXPECT_EQ(engine::FindInputDevice(), engine::NO_DEVICE);
    EXPECT_EQ(engine::engineState().ThruEnabled.load(), 0);
}

TEST_F(DeviceLookup, ANameOfEightyCharactersIsCutToTheBuffer)
{
    const std::string longName(120, 'x');
    store("Output", longName.c_str());
    EXPECT_EQ(engine::FindOutputDevice(), engine::NO_DEVICE);
    // Of the 120 characters 79 remain, which with the terminating null fill 80 bytes.
    EXPECT_EQ(std::string(engine::engineState().NameBuffer), longName.substr(0, 79));
}

TEST_F(DeviceLookup, SynthesizerWithoutAudioIsToldOnceWithTheReason)
{
    store("Output", platform::SynthesizerProductName);
    testing_support::MessageBoxRecorder boxes;
    // Capturing has to begin before the first note, since the reason is expected on stderr as well
    // as in the message box.
    testing::internal::CaptureStderr();
    rvSendMidiEvent(0x99, 36, 100);
    if (!platform::midiSynthesizerWithoutAudio()) {
        // Ends the capture before skipping: gtest allows one stderr capture at a time, and a later
        // one would abort the program.
        testing::internal::GetCapturedStderr();
        GTEST_SKIP() << "the synthesizer reached audio here (or has no soundfont)";
    }
    // The second note must not add a second box, hence the count of 1 below.
    rvSendMidiEvent(0x99, 38, 100);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.rfind("Midi Mapper is not installed.\n", 0), 0u) << boxes.shown()[0].text;
    EXPECT_NE(boxes.shown()[0].text.find("cannot reach an audio device"), std::string::npos);
    EXPECT_NE(said.find("cannot reach an audio device"), std::string::npos);
}

}  // namespace
}  // namespace engine_tests
