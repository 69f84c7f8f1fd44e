// A rendered groove: each hit sounds from its own frame, within one block of the synthesizer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "document/document.h"
#include "document/groove_edit.h"
#include "document/playback.h"
#include "document/song_operations.h"
#include "engine/offline_clock.h"
#include "platform/device_library.h"
#include "support/test_support.h"

namespace engine_tests {
namespace {

constexpr int RenderRate = 44100;
// The synthesizer starts what it is sent at its next block of this many frames.
constexpr int64_t SynthesizerBlock = 64;
// The ring of the hit before can lift a hit's first samples over the threshold a few frames early.
constexpr int64_t RingFrames = 10;
constexpr const char* SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Renders up to each event's frame, then sends it; keeps the left channel.
class SampleRender final : public engine::OfflineTarget {
public:
    explicit SampleRender(platform::midi::OfflineSynthesizer& synth) : synth_(synth) {}
    bool event(uint64_t frame, uint32_t message) override
    {
        renderTo(frame);
        synth_.send(message);
        return true;
    }
    void renderTo(uint64_t frame)
    {
        float block[2 * 512];
        while (left.size() < frame) {
            const int frames = int(std::min<uint64_t>(frame - left.size(), 512));
            synth_.render(block, frames);
            for (int i = 0; i < frames; ++i) left.push_back(block[2 * i]);
        }
    }
    std::vector<float> left;

private:
    platform::midi::OfflineSynthesizer& synth_;
};

// The frames at which the sound rises out of quiet: the first sample above `threshold` after
// `quietFrames` frames in a row below half of it.
std::vector<int64_t> onsetsOf(const std::vector<float>& samples, float threshold, int64_t quietFrames)
{
    std::vector<int64_t> onsets;
    int64_t quiet = quietFrames;
    bool armed = true;
    for (size_t i = 0; i < samples.size(); ++i) {
        const float level = std::abs(samples[i]);
        quiet = level < threshold / 2 ? quiet + 1 : 0;
        armed = armed || quiet >= quietFrames;
        if (armed && level > threshold) {
            onsets.push_back(int64_t(i));
            armed = false;
        }
    }
    return onsets;
}

TEST(RenderedGroove, SwungHitsSoundWithinASynthesizerBlockOfTheirFrames)
{
    if (!std::filesystem::is_regular_file(SoundFont)) GTEST_SKIP() << "no General MIDI SoundFont to render with";
    const platform::midi::DeviceLibrary* library = platform::midi::deviceLibrary();
    ASSERT_TRUE(library);
    std::string problem;
    const auto synth = library->openOfflineSynthesizer(SoundFont, RenderRate, problem);
    ASSERT_TRUE(synth) << problem;

    std::unique_ptr<Document, void (*)(Document*)> document(allocateDocument(), freeDocument);
    Document& d = *document;
    InitDocument(d);
    d.values.Tempo = 120;
    d.values.Division = 4;
    d.values.BeatsPerMeasure = 4;
    setKitKey(d, 0, 75);  // claves: short, so each hit starts out of silence
    for (int step = 0; step < 16; ++step) setCellAt(d, 0, 0, step, 100);
    d.tables.songVector[0] = 1;
    setPatternSwing(d, 0, 660);
    fillSongPlayBuffer(d);
    SampleRender render(*synth);
    ASSERT_TRUE(engine::playSongOffline(offlineSong(d), RenderRate, render));
    render.renderTo(render.left.size() + RenderRate / 2);

    float peak = 0;
    for (const float sample : render.left) peak = std::max(peak, std::abs(sample));
    ASSERT_GT(peak, 0.0f);
    const std::vector<int64_t> onsets = onsetsOf(render.left, peak / 20, RenderRate / 100);
    ASSERT_EQ(onsets.size(), 16u) << ::testing::PrintToString(onsets);
    // Steps of 125 ms; the second of each pair 40 ms late. The sound's own attack is the first's.
    for (int step = 0; step < 16; ++step) {
        const int64_t frame = (int64_t(step) * 125 + (step % 2) * 40) * RenderRate / 1000;
        const int64_t late = onsets[size_t(step)] - onsets[0] - frame;
        EXPECT_GT(late, -RingFrames) << "step " << step;
        EXPECT_LT(late, SynthesizerBlock) << "step " << step;
    }
}

}  // namespace
}  // namespace engine_tests
