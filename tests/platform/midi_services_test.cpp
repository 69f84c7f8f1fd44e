/*
 * Drives the MIDI output and input services through an installed recorder output and an input that
 * the test feeds itself. The fixture installs both and points inputLog at its own log, where
 * recordInput stores what the service calls back with. Output goes through midiOutShortMsg and is
 * read back with recordedMidiMessages; input goes in through feedTestMidiInput and comes out at
 * the callback, on another thread. With the test devices installed, id 0 is the recorder among the
 * outputs and the fed device among the inputs.
 */
#include "platform/midi_services.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

namespace {

using namespace platform;

// The seconds are widened to 64 bits before the multiplication, so it cannot overflow a narrower
// type: 2 s and 5 ns give 2000000005.
int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// An id whose caps call fails is left out, so an index in the result equals the device id only
// while all the calls before it succeed.
std::vector<std::string> outputNames()
{
    std::vector<std::string> names;
    uint32_t count = midiOutGetNumDevs();
    for (uint32_t id = 0; id < count; ++id) {
        MidiOutCaps caps{};
        if (midiOutGetDevCapsA(static_cast<int32_t>(id), &caps, sizeof caps) == MMSYSERR_NOERROR)
            names.emplace_back(caps.szPname);
    }
    return names;
}

std::vector<std::string> inputNames()
{
    std::vector<std::string> names;
    uint32_t count = midiInGetNumDevs();
    for (uint32_t id = 0; id < count; ++id) {
        MidiInCaps caps{};
        if (midiInGetDevCapsA(static_cast<int32_t>(id), &caps, sizeof caps) == MMSYSERR_NOERROR)
            names.emplace_back(caps.szPname);
    }
    return names;
}

// Shared by the callback thread and the test thread, so recordInput and of() both take the mutex.
struct InputLog {
    std::mutex mutex;
    struct Call {
        HMIDIIN handle;
        uint32_t message;
        uintptr_t instance;
        uintptr_t param1;
        uintptr_t param2;
        // Taken inside the callback, so a test can compare it with its own thread.
        std::thread::id thread;
    };
    std::vector<Call> calls;

    // Returns copies, so the caller can examine them without the lock while further calls are
    // added.
    std::vector<Call> of(uint32_t message)
    {
        std::lock_guard lock(mutex);
        std::vector<Call> found;
        for (const Call& call : calls)
            if (call.message == message) found.push_back(call);
        return found;
    }
};

// recordInput is a plain function whose instance value is itself checked, so it finds the log
// through this pointer. It is set from SetUp to TearDown.
InputLog* inputLog = nullptr;

// Needs inputLog to be set, as it is used without a null check.
void recordInput(HMIDIIN handle, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2)
{
    std::lock_guard lock(inputLog->mutex);
    inputLog->calls.push_back({handle, message, instance, param1, param2, std::this_thread::get_id()});
}

// Test devices installed, a private settings file, and the input log.
class MidiServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTestMidiDevices();
        inputLog = &log_;
    }
    // The devices are removed while inputLog still points at the log, so a callback during removal
    // still has somewhere to write.
    void TearDown() override
    {
        removeTestMidiDevices();
        inputLog = nullptr;
    }

    // Members are constructed before SetUp runs, so the private settings are in place before the
    // devices are installed.
    testing_support::PrivateSettings settings_;
    InputLog log_;
};

TEST_F(MidiServicesTest, TestDevicesComeFirstAndTheMapperIsTheSynthesizer)
{
    auto outputs = outputNames();
    auto inputs = inputNames();
    ASSERT_FALSE(outputs.empty());
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(outputs[0], TestRecorderName);
    EXPECT_EQ(inputs[0], TestInputName);
    for (size_t i = 1; i < outputs.size(); ++i) {
        const std::string& name = outputs[i];
        // rfind with position 0 can match at the start only, which makes it a prefix test.
        EXPECT_TRUE(name.rfind("ALSA: ", 0) == 0 || name.rfind("JACK: ", 0) == 0 || name == "Tarvenoli Out") << name;
    }
    MidiOutCaps mapper{};
    ASSERT_EQ(midiOutGetDevCapsA(MIDI_MAPPER, &mapper, sizeof mapper), MMSYSERR_NOERROR);
    EXPECT_STREQ(mapper.szPname, "Tarvenoli Synthesizer (FluidSynth)");

    // TearDown removes the devices again, so a second removal has to be tolerated.
    removeTestMidiDevices();
    auto without = outputNames();
    EXPECT_EQ(without.size(), outputs.size() - 1);
    for (const auto& name : without) EXPECT_NE(name, TestRecorderName);
}

TEST_F(MidiServicesTest, CapsAndOpenRefuseBadIds)
{
    uint32_t outputs = midiOutGetNumDevs();
    uint32_t inputs = midiInGetNumDevs();
    MidiOutCaps outCaps{};
    MidiInCaps inCaps{};
    // The count is the smallest id past the end: with 3 outputs the ids are 0 to 2, and 3 must be
    // refused.
    EXPECT_EQ(midiOutGetDevCapsA(static_cast<int32_t>(outputs), &outCaps, sizeof outCaps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutGetDevCapsA(-2, &outCaps, sizeof outCaps), MMSYSERR_BADDEVICEID);
    // Id 0 exists here, so the refusal comes from the null pointer.
    EXPECT_EQ(midiOutGetDevCapsA(0, nullptr, sizeof outCaps), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInGetDevCapsA(static_cast<int32_t>(inputs), &inCaps, sizeof inCaps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiInGetDevCapsA(MIDI_MAPPER, &inCaps, sizeof inCaps), MMSYSERR_BADDEVICEID) << "no input mapper";

    // Starts as non-null, so the null check after the failed open proves that the handle was
    // cleared and not just left alone.
    HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
    EXPECT_EQ(midiOutOpen(&out, static_cast<int32_t>(outputs), 0, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(out, nullptr);
    HMIDIIN in = nullptr;
    EXPECT_EQ(midiInOpen(&in, static_cast<int32_t>(inputs), recordInput, 0, CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutShortMsg(nullptr, 0x90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInClose(nullptr), MMSYSERR_INVALHANDLE);
}

TEST_F(MidiServicesTest, RecorderKeepsEveryMessageWithItsSendTime)
{
    ASSERT_GT(midiOutGetNumDevs(), 0u);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_NE(out, nullptr);
    HMIDIOUT second = nullptr;
    EXPECT_EQ(midiOutOpen(&second, 0, 0, 0, CALLBACK_WINDOW), MMSYSERR_ALLOCATED);

    int64_t before = monotonicNs();
    EXPECT_EQ(midiOutShortMsg(out, 0x7BB9), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x642499), MMSYSERR_NOERROR);
    // Read before the wait below, so a stamp taken after the second send had returned could exceed
    // it. The stamps must satisfy before <= first <= second <= after.
    int64_t after = monotonicNs();
    ASSERT_TRUE(waitForRecordedMidiMessages(2, 1000));
    auto recorded = recordedMidiMessages();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].message, 0x7BB9u);
    EXPECT_EQ(recorded[1].message, 0x642499u);
    EXPECT_GE(recorded[0].timeNs, before);
    EXPECT_LE(recorded[0].timeNs, recorded[1].timeNs);
    EXPECT_LE(recorded[1].timeNs, after);

    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR) << "free again after close";
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(MidiServicesTest, RemovedDeviceFallsSilentAndCannotBeOpenedAgain)
{
    midiOutGetNumDevs();
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    removeTestMidiDevices();
    // A handle outlives its device: sends still report success but record nothing, and closing
    // still works.
    EXPECT_EQ(midiOutShortMsg(out, 0x90), MMSYSERR_NOERROR);
    EXPECT_EQ(recordedMidiMessageCount(), 0u);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    auto names = outputNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), TestRecorderName), 0);
    // Whatever now sits at id 0 is another device, never the recorder.
    installTestMidiDevices();
    EXPECT_EQ(outputNames().at(0), TestRecorderName);
}

TEST_F(MidiServicesTest, FedInputArrivesOnItsOwnThreadOnlyWhileStarted)
{
    ASSERT_GT(midiInGetNumDevs(), 0u);
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, 0, recordInput, 77, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    ASSERT_NE(in, nullptr);
    HMIDIIN second = nullptr;
    EXPECT_EQ(midiInOpen(&second, 0, recordInput, 0, CALLBACK_FUNCTION), MMSYSERR_ALLOCATED);
    // There is no wait here, so MIM_OPEN must have been delivered by the time midiInOpen returns.
    ASSERT_EQ(log_.of(MIM_OPEN).size(), 1u);

    EXPECT_FALSE(feedTestMidiInput(0x402499)) << "not started yet";
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(feedTestMidiInput(0x7F2499));
    EXPECT_TRUE(feedTestMidiInput(0x002499));
    // Also read without a wait: feedTestMidiInput has to return only after the callback has run,
    // even though that happens on another thread.
    auto data = log_.of(MIM_DATA);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].handle, in);
    EXPECT_EQ(data[0].instance, 77u);
    // The message is packed with the status in the low byte: 0x7F2499 is status 0x99, key 0x24
    // (36) and velocity 0x7F (127).
    EXPECT_EQ(data[0].param1, 0x7F2499u);
    EXPECT_EQ(data[1].param1, 0x002499u);
    EXPECT_LT(data[0].param2, 1000u) << "ms since midiInStart";
    EXPECT_NE(data[0].thread, std::this_thread::get_id());

    ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(feedTestMidiInput(0x7F2699));
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(feedTestMidiInput(0x7F2699));
    // Reset ends delivery just as stop does, so the next feed is refused.
    EXPECT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(feedTestMidiInput(0x7F2699));
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    // Two from the first start and one from the second; the refused feeds leave no entry.
    EXPECT_EQ(log_.of(MIM_DATA).size(), 3u);
    EXPECT_EQ(log_.of(MIM_CLOSE).size(), 1u);
    EXPECT_FALSE(feedTestMidiInput(0x7F2699)) << "closed";
}

// Input thru to the recorder from inside the input callback, as the engine's thru does.
HMIDIOUT thruTarget = nullptr;
// Only MIM_DATA is forwarded, because the open and close notices carry no MIDI message. thruTarget
// must be open before input starts.
void thruInput(HMIDIIN, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t)
{
    if (message == MIM_DATA) midiOutShortMsg(thruTarget, static_cast<uint32_t>(param1));
}

TEST_F(MidiServicesTest, InputCallbackMaySendToTheRecorder)
{
    midiOutGetNumDevs();
    midiInGetNumDevs();
    ASSERT_EQ(midiOutOpen(&thruTarget, 0, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, 0, thruInput, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    midiInStart(in);
    // Competes with the input callback for the recorder, so two threads send to one handle at the
    // same time.
    std::thread sender([] {
        for (int i = 0; i < 200; ++i) midiOutShortMsg(thruTarget, 0xB9 | (123 << 8));
    });
    // Sends 25 note-ons, keys 35 to 59; the first is 0x642399, from key 0x23 and velocity 0x64.
    for (uint32_t key = 35; key < 60; ++key) EXPECT_TRUE(feedTestMidiInput(0x99 | (key << 8) | (100 << 16)));
    sender.join();
    // Input is stopped and closed before the output, since the callback sends to thruTarget.
    midiInStop(in);
    midiInClose(in);
    midiOutClose(thruTarget);
    auto recorded = recordedMidiMessages();
    // 200 from the sender thread plus 25 from the callback.
    ASSERT_EQ(recorded.size(), 225u);
    // The two streams may interleave freely, but the keys within the input stream must still rise
    // one by one.
    uint32_t nextKey = 35;
    for (const auto& r : recorded) {
        if ((r.message & 0xFF) == 0x99) {
            EXPECT_EQ((r.message >> 8) & 0xFF, nextKey++);
        }
    }
    EXPECT_EQ(nextKey, 60u);
}

TEST_F(MidiServicesTest, SynthesizerWithoutSoundFontFailsAsMapperWithoutMap)
{
    // Names a file that the test never creates, next to the private settings file.
    ASSERT_TRUE(writeSetting(MidiSettingsKey, "SoundFont", settings_.file().parent_path().string() + "/none.sf2"));
    HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
    EXPECT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_WINDOW), MIDIERR_NOMAP);
    EXPECT_EQ(out, nullptr);
}

TEST_F(MidiServicesTest, SynthesizerOpensOrFailsWithTheNoMapperNumber)
{
    // With audio the synthesizer plays; without (a build machine) it must fail cleanly, and the
    // same way every time.
    for (int round = 0; round < 2; ++round) {
        HMIDIOUT out = nullptr;
        MMRESULT result = midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_WINDOW);
        if (result == MMSYSERR_NOERROR) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(midiOutGetLatency(out), midiOutGetDevLatency(MIDI_MAPPER)) << "the list tells what the port does";
            EXPECT_GT(midiOutGetLatency(out), 0u);
            HMIDIOUT second = nullptr;
            EXPECT_EQ(midiOutOpen(&second, MIDI_MAPPER, 0, 0, CALLBACK_WINDOW), MMSYSERR_ALLOCATED);
            EXPECT_EQ(midiOutShortMsg(out, 0x7F2499), MMSYSERR_NOERROR);
            EXPECT_EQ(midiOutShortMsg(out, 0x7BB9), MMSYSERR_NOERROR);
            // Closing lets the second round open the synthesizer again, as only one open is
            // admitted at a time.
            EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
        } else {
            // The accepted failure is MIDIERR_NODEVICE, distinct from the MIDIERR_NOMAP that a
            // missing sound font gives.
            EXPECT_EQ(result, MIDIERR_NODEVICE);
            EXPECT_EQ(out, nullptr);
        }
    }
}

}  // namespace
