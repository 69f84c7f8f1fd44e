// Undo and redo while the engine plays the pattern being edited: the UI thread restores cells
// and kit keys that the timer thread reads at every step.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <vector>

#include "document/document_edit.h"
#include "document/pattern_operations.h"
#include "document/playback.h"
#include "drumkit/kit_file.h"
#include "engine/engine_test_fixture.h"
#include "engine/pelosyn.h"
#include "platform/midi_test_devices.h"
#include "platform/window_messages.h"

namespace engine_tests {
namespace {

using namespace std::chrono_literals;

class UndoWhilePlaying : public EngineTest {
protected:
    UndoWhilePlaying() : EngineTest(false) {}
};

TEST_F(UndoWhilePlaying, CellAndKitEditsAreUndoneAndRedoneUnderThePlayingPattern)
{
    Document& d = doc();
    d.values.Division = 4;
    d.values.BeatsPerMeasure = 4;
    d.session.Channel = channel_;
    setPatternsInUse(d, 1);
    for (int step = 0; step < 16; step += 2) setCellAt(d, 0, 0, step, 100);
    const std::vector<uint8_t> before(d.tables.patternStore, d.tables.patternStore + PatternBytes);
    const uint16_t key = kitKey(d, 0);
    rvSetTiming(1000, 30);  // 2 ms steps
    ASSERT_TRUE(playPattern(d, 0));
    EXPECT_TRUE(d.session.IsPlaying);

    pollfd wake{platform::messageWakeDescriptor(), POLLIN, 0};
    // Edits go on until the engine has played a good number of steps under them; the deadline
    // only ends a run that hangs.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int rounds = 0;
    size_t steps = 0;
    while ((rounds < 20 || steps < 40) && std::chrono::steady_clock::now() < deadline) {
        for (int step = 0; step < 16; ++step) toggleCell(d, 0, step % LinesPerPattern, step);
        BlankPattern(d, 0);
        setInstrumentKey(d, 0, uint16_t(40 + rounds % 20));
        while (undoEdit(d)) {
        }
        EXPECT_EQ(std::vector<uint8_t>(d.tables.patternStore, d.tables.patternStore + PatternBytes), before);
        while (redoEdit(d)) {
        }
        EXPECT_TRUE(PatternIsEmpty(d, 0));
        while (undoEdit(d)) {
        }
        d.history.clear();
        ++rounds;
        poll(&wake, 1, 1);
        drain();
        steps += takeMessages(WM_ENGINE_STEP).size();
    }
    stopPlayback(d);
    drain();
    EXPECT_FALSE(d.session.IsPlaying);
    EXPECT_GE(rounds, 20);
    EXPECT_GE(steps, 40u);
    EXPECT_EQ(kitKey(d, 0), key);  // the key every round started from

    // Every note played came from a state some edit left: the key of one of the lines edited
    // (line 0's own key or one it was given, 40 to 59) and a velocity that was set.
    size_t notes = 0;
    for (const platform::RecordedMidiMessage& recorded : platform::recordedMidiMessages()) {
        const uint32_t status = recorded.message & 0xFF;
        if ((status & 0xF0) != 0x90) continue;
        ++notes;
        const uint32_t note = (recorded.message >> 8) & 0xFF;
        const uint32_t velocity = (recorded.message >> 16) & 0xFF;
        EXPECT_EQ(status, 0x90u + uint32_t(channel_) - 1);
        EXPECT_TRUE(note >= 35 && note <= 59) << "key " << note;
        EXPECT_TRUE(velocity == 100 || velocity == uint32_t(d.session.Loudness)) << "velocity " << velocity;
    }
    EXPECT_GT(notes, 0u);
}

}  // namespace
}  // namespace engine_tests
