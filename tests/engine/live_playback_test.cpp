// Playback on the real periodic timer: the UI, timer and input threads sharing the document
// while everything changes at once, and devices that go away while they play.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "document/session.h"
#include "engine/engine_test_fixture.h"
#include "engine/pelosyn.h"
#include "platform/midi_test_devices.h"
#include "platform/window_messages.h"

namespace engine_tests {
namespace {

using namespace std::chrono_literals;

// Plays through the fixture's engine in real time and checks the window messages and MIDI output
// that result. The test thread takes the place of the UI thread: it starts playback with play(),
// keeps draining posted messages while steps go by, then inspects what takeMessages() returns.
// Waits are bounded by a deadline or a round count, so an engine that stays silent fails a check
// instead of looping forever. Step counts are lower bounds, since real timing varies between runs.
class LivePlayback : public EngineTest {
protected:
    LivePlayback() : EngineTest(false) {}

    // Runs the receiver for a while, as the UI thread's message loop would.
    void pumpFor(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        // The 5 ms poll timeout lets the loop recheck its deadline even when no message wakes it.
        pollfd wake{platform::messageWakeDescriptor(), POLLIN, 0};
        while (std::chrono::steady_clock::now() < end) {
            poll(&wake, 1, 5);
            drain();
        }
    }
};

TEST_F(LivePlayback, EditsPatternChangesTimingAndRecordingAllAtOnce)
{
    rvSetTiming(1000, 2);  // 30 ms to begin with
    // Asserted before the threads exist: a failed ASSERT returns from the test, and destroying a
    // joinable std::thread would terminate the program.
    ASSERT_EQ(play(PLAY_RECORD), 1);
    std::atomic<bool> running{true};
    std::thread editor([&] {
        // The fixed seed repeats the sequence of edits, though not how they interleave with the
        // other threads.
        std::minstd_rand random(7);
        while (running.load()) {
            setCellAt(doc(), int(random() % 4), int(random() % LinesPerPattern), int(random() % 16),
                      uint8_t(random() % 128));
            setKitKey(doc(), int(random() % LinesPerPattern), uint16_t(35 + random() % 60));
            setCurrentPattern(doc(), int32_t(random() % 4));
        }
    });
    std::atomic<int> fed{0};
    std::thread player([&] {
        while (running.load()) {
            if (platform::feedTestMidiInput(shortMessage(0x99, 38, 100))) fed.fetch_add(1);
            std::this_thread::sleep_for(200us);
        }
    });
    const uint64_t droppedBefore = platform::droppedMessageCount();
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    pollfd wake{platform::messageWakeDescriptor(), POLLIN, 0};
    for (uint32_t n = 0; std::chrono::steady_clock::now() < end; ++n) {
        // 60000 / (1000 * 20) is 3 ms and 60000 / (1000 * 59) about 1 ms, so the step length
        // changes on each pass while steps are due.
        rvSetTiming(1000, 20 + n % 40);  // 1 to 3 ms steps
        poll(&wake, 1, 1);
        drain();
    }
    // Both threads are joined before the stop, so no note is fed to a stopped engine and fed has
    // its final value for the checks below.
    running.store(false);
    editor.join();
    player.join();
    rvStopPlay();
    drain();

    const std::vector<PostedMessage> messages = takeMessages();
    size_t steps = 0, notes = 0;
    for (const PostedMessage& posted : messages) {
        if (posted.message == WM_ENGINE_STEP) {
            ++steps;
            // The low word stays within the 16 steps and the high word within the 4 patterns that
            // the editor thread picks from.
            EXPECT_LT(posted.lParam & 0xFFFF, 16);
            EXPECT_LT(posted.lParam >> 16, 4);
        } else if (posted.message == WM_ENGINE_NOTE) {
            ++notes;
            EXPECT_LT(posted.wParam, 16u);
        }
    }
    // Even at a constant 3 ms, 1500 ms would hold 500 steps; 300 leaves room for a slow machine.
    EXPECT_GT(steps, 300u);
    EXPECT_GT(fed.load(), 100);
    // An accepted input must show up as a note message or among the drops. The drop count may
    // include other messages, hence at least rather than equal.
    EXPECT_EQ(notes + (platform::droppedMessageCount() - droppedBefore) >= size_t(fed.load()), true);
    EXPECT_EQ(messages.back().message, uint32_t(WM_ENGINE_STOPPED));
}

TEST_F(LivePlayback, DevicesThatGoAwayWhilePlayingNeitherCrashNorHang)
{
    rvSetTiming(350, 16);
    for (uint32_t mode : {uint32_t(PLAY_PATTERN), uint32_t(PLAY_RECORD)}) {
        SCOPED_TRACE(mode);
        platform::installTestMidiDevices();
        // Empties the box list so that the exact comparison below sees only this mode's error.
        boxes_.clear();
        ASSERT_EQ(play(mode), 1);
        ASSERT_TRUE(platform::waitForRecordedMidiMessages(3, 2000));
        platform::removeTestMidiDevices();
        // Counted after the removal, so any later increase would mean output still reached the
        // removed device.
        const size_t heard = platform::recordedMidiMessageCount();
        EXPECT_FALSE(platform::feedTestMidiInput(shortMessage(0x99, 38, 100)));
        pumpFor(50ms);  // steps go on into the silent device
        EXPECT_EQ(platform::recordedMidiMessageCount(), heard);
        EXPECT_GT(takeMessages(WM_ENGINE_STEP).size(), 2u);
        rvStopPlay();
        pumpFor(10ms);
        EXPECT_EQ(takeMessages(WM_ENGINE_STOPPED).size(), 1u);
        EXPECT_EQ(play(mode), 0);  // the error shows at the next open
        EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"Invalid or no output device installed!"});
        platform::installTestMidiDevices();
        ASSERT_EQ(play(mode), 1);  // and it plays again once the device is back
        EXPECT_TRUE(platform::waitForRecordedMidiMessages(3, 2000));
        rvStopPlay();
        // Discards the second run's messages, so its stop isn't counted in the next mode's check
        // for exactly one.
        takeMessages();
    }
}

TEST_F(LivePlayback, ASongEndsOnTheTimerThreadAndCanStartAgain)
{
    const int8_t song[] = {0, 1, -1};
    std::copy(std::begin(song), std::end(song), doc().session.songPlayBuffer);
    division_ = 2;
    beats_ = 2;
    rvSetTiming(1000, 20);  // 3 ms steps: 8 steps
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(play(PLAY_SONG), 1);
        std::vector<PostedMessage> stopped;
        // Gives the song up to 200 * 5 ms, about a second, though its 8 steps need only 24 ms.
        for (int wait = 0; wait < 200 && stopped.empty(); ++wait) {
            pumpFor(5ms);
            for (const PostedMessage& posted : takeMessages())
                if (posted.message == WM_ENGINE_STOPPED) stopped.push_back(posted);
        }
        ASSERT_EQ(stopped.size(), 1u);
        // Nothing here calls rvStopPlay(): the song has to clear Playing by itself before the next
        // round starts.
        EXPECT_EQ(engine::engineState().Playing.load(), 0);
        platform::clearRecordedMidiMessages();
    }
}

TEST_F(LivePlayback, ASongThatStartsOnItsEndStopsOnTheFirstTickEveryTime)
{
    // The end mark in the first entry leaves the song no pattern to play.
    doc().session.songPlayBuffer[0] = -1;
    for (int round = 0; round < 30; ++round) {
        ASSERT_EQ(play(PLAY_SONG), 1);
        size_t stopped = 0;
        for (int wait = 0; wait < 200 && stopped == 0; ++wait) {
            pumpFor(1ms);
            stopped = takeMessages(WM_ENGINE_STOPPED).size();
        }
        ASSERT_EQ(stopped, 1u) << round;
    }
    // No timer of those songs is left ticking: one would end the pattern played now.
    ASSERT_EQ(play(PLAY_PATTERN), 1);
    pumpFor(30ms);
    EXPECT_EQ(engine::engineState().Playing.load(), 1);
    size_t steps = 0, stops = 0;
    for (const PostedMessage& posted : takeMessages()) {
        steps += posted.message == WM_ENGINE_STEP;
        stops += posted.message == WM_ENGINE_STOPPED;
    }
    EXPECT_GT(steps, 0u);
    EXPECT_EQ(stops, 0u);
}

}  // namespace
}  // namespace engine_tests
