/*
 * Drives the engine from a test without waiting for real time. SetUp installs the test devices,
 * clock and timer, builds a document and registers a window that records posted messages. A test
 * then calls play, moves time with advance or tickAt, which call the timer callback directly, and
 * collects the results with takeSent and takeMessages. Both of these empty their record, so a bare
 * call discards what came before.
 */
#include "engine/engine_test_fixture.h"

#include "engine/engine_callbacks.h"
#include "engine/engine_test_seam.h"
#include "engine/pelosyn.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"

namespace engine_tests {

// Static because the engine is given the clock as a plain function without an object. The value
// therefore carries over from test to test.
std::atomic<int64_t> EngineTest::clock_{1'000'000 * Ms};

EngineTest::EngineTest(bool manualTimer) : manualTimer_(manualTimer) {}

void EngineTest::SetUp()
{
    platform::installTestMidiDevices();
    engine::setManualTimer(manualTimer_);
    engine::setEngineClock(manualTimer_ ? &EngineTest::testClock : nullptr);
    // Time jumps 100 s ahead instead of being reset, so a new test does not start at the time
    // where the last one ended.
    clock_.fetch_add(100'000 * Ms);
    document_.reset(allocateDocument());
    ASSERT_TRUE(document_);
    InitDocument(doc());
    for (int line = 0; line < LinesPerPattern; ++line)
        setKitKey(doc(), line, uint16_t(0x2300 + 35 + line));  // high byte must not reach the key
    storeDevices(platform::TestRecorderName, platform::TestInputName, "ON");
    frame_ = platform::registerWindowClass(engine::FrameClassName,
                                           [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
                                               received_.push_back({message, wParam, lParam});
                                           });
    ASSERT_NE(frame_, platform::NoWindow);
    rvSetTiming(120, 4);
}

void EngineTest::TearDown()
{
    // Playback holds pointers into the document and must end before the document is freed with the
    // fixture.
    rvStopPlay();
    rvSetGroove(nullptr);  // the document goes with the test
    // Pending messages are delivered while the window is still registered, because its handler
    // writes to this object.
    drain();
    platform::unregisterWindowClass(frame_);
    engine::setManualTimer(false);
    engine::setEngineClock(nullptr);
    platform::installTestMidiDevices();
}

void EngineTest::storeDevices(const char* output, const char* input, const char* thru)
{
    // A null argument leaves the stored value as it is; it does not erase it.
    if (output) platform::writeSetting(platform::MidiSettingsKey, "Output", output);
    if (input) platform::writeSetting(platform::MidiSettingsKey, "Input", input);
    if (thru) platform::writeSetting(platform::MidiSettingsKey, "Midi Thru", thru);
}

int EngineTest::play(uint32_t mode, int32_t songStart)
{
    rvSetGroove(&doc().tables.groove);
    return rvPlayBack(doc().tables.patternStore, &doc().tables.drumKit, division_, mode, &doc().session.CurrentPattern,
                      uint32_t(channel_), beats_, doc().session.stepTable, doc().session.songPlayBuffer, songStart);
}

void EngineTest::advance(uint32_t ms, bool song)
{
    for (uint32_t i = 0; i < ms; ++i) tickAt(clock_.load() + Ms, song);
}

void EngineTest::tickAt(int64_t ns, bool song)
{
    // The time is set before the callback runs, so the tick sees the new time.
    clock_.store(ns);
    (song ? TimerFuncSong : TimerFunc)(0, 0, 0, 0, 0);
}

void EngineTest::drain()
{
    // Repeats until a round dispatches nothing, which also covers messages posted while others are
    // handled.
    while (platform::dispatchPendingMessages() > 0) {
    }
}

std::vector<uint32_t> EngineTest::takeSent()
{
    std::vector<uint32_t> sent;
    for (const auto& recorded : platform::recordedMidiMessages()) sent.push_back(recorded.message);
    platform::clearRecordedMidiMessages();
    return sent;
}

std::vector<PostedMessage> EngineTest::takeMessages(uint32_t only)
{
    drain();
    std::vector<PostedMessage> result;
    for (const auto& posted : received_)
        if (only == 0 || posted.message == only) result.push_back(posted);
    // Everything is cleared, so messages that the filter left out are lost to later calls.
    received_.clear();
    return result;
}

void EngineTest::setCell(int pattern, int line, int step, uint8_t velocity)
{
    setCellAt(doc(), pattern, line, step, velocity);
}

}  // namespace engine_tests
