// Devices are found by their stored product name, the built-in synthesizer (the mapper, -1)
// before the numbered devices.
#include <gtest/gtest.h>

#include "engine/devices.h"
#include "engine/engine_state.h"
#include "platform/midi_services.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

namespace engine_tests {
namespace {

class DeviceLookup : public ::testing::Test {
protected:
    void SetUp() override { platform::installTestMidiDevices(); }
    void store(const char* valueName, const char* text) { platform::writeSetting(platform::MidiSettingsKey, valueName, text); }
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
        testing_support::PrivateSettings fresh;
        store("Input", platform::TestInputName);
        if (c.thru)
            store("Midi Thru", c.thru);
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
    EXPECT_EQ(std::string(engine::engineState().NameBuffer), longName.substr(0, 79));
}

}  // namespace
}  // namespace engine_tests
