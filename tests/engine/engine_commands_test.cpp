// rvtool's engine commands as a user runs them: render a one-bar song to WAV, and play with a
// device chosen for the run only.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/document.h"
#include "document/work_file.h"
#include "engine/engine_commands_support.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

namespace engine_tests {
namespace {

constexpr int SampleRate = 44100;

// Samples are interleaved by channel. Zero channels and no samples mean that the file was not
// recognised as a WAV.
struct Wav {
    int channels = 0;
    int sampleRate = 0;
    std::vector<int16_t> samples;
};

// Expects the plain layout of a 44-byte header followed directly by 16-bit samples; further chunks
// before the data or 24-bit samples would be misread.
Wav readWav(const std::filesystem::path& path)
{
    const std::vector<unsigned char> bytes = testing_support::readFileBytes(path);
    Wav wav;
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 16) != "WAVEfmt ")
        return wav;
    // Puts the little-endian bytes together by hand, whatever the alignment of the offset.
    auto u16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    wav.channels = int(u16(22));
    wav.sampleRate = int(u32(24));
    // The size in the header is cut to what the file holds, so a truncated file is not read past
    // its end.
    const size_t dataBytes = std::min<size_t>(u32(40), bytes.size() - 44);
    // The cast to int16_t brings the sign back: the bytes FF FF read as 65535 and become -1.
    for (size_t at = 44; at + 1 < 44 + dataBytes; at += 2) wav.samples.push_back(int16_t(u16(at)));
    return wav;
}

// Times (ms) at which the level rises out of quiet: the loudest sample of each millisecond
// crosses a tenth of the piece's peak after 40 ms below it.
std::vector<int> findHits(const Wav& wav)
{
    const size_t frameSamples = size_t(wav.channels);
    // Whole frames only: 44100 / 1000 gives 44, so a block is slightly shorter than a millisecond
    // and the times run a little ahead. A hit at 1500 ms is frame 66150, which falls in block
    // 1503; the test's tolerance of 5 has to cover this too.
    const size_t blockFrames = size_t(wav.sampleRate) / 1000;
    std::vector<int> levels;
    for (size_t start = 0; start + blockFrames * frameSamples <= wav.samples.size();
         start += blockFrames * frameSamples) {
        int level = 0;
        for (size_t i = start; i < start + blockFrames * frameSamples; ++i)
            level = std::max(level, std::abs(int(wav.samples[i])));
        levels.push_back(level);
    }
    const int peak = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    std::vector<int> hits;
    // Starts as if 40 quiet blocks had passed, so that a hit at time 0 is counted.
    int quiet = 40;
    for (size_t ms = 0; ms < levels.size(); ++ms) {
        if (levels[ms] >= peak / 10) {
            if (quiet >= 40) hits.push_back(int(ms));
            // Any loud block restarts the count, so short dips while a note rings do not make it a
            // second hit.
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return hits;
}

TEST(RenderCommand, HitsOfAOneBarSongFallOnTheSteps)
{
    testing_support::TemporaryFolder folder;
    testing_support::PrivateSettings settings;
    // Tempo 120, Division 4: 125 ms steps; hits at columns 0, 4, 6 and 12.
    const std::filesystem::path work = folder.file("bar.rvx");
    ASSERT_TRUE(writeOneBarSong(work, 120, 4, {{0, 36}, {4, 38}, {6, 36}, {12, 38}}));
    const std::filesystem::path wavPath = folder.file("bar.wav");
    ASSERT_EQ(runRvtool({"render", work.string(), wavPath.string()}).status, 0);

    const Wav wav = readWav(wavPath);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, SampleRate);
    // One measure of 16 steps and the ring-out.
    EXPECT_GE(wav.samples.size(), size_t(2 * SampleRate * 2));
    const std::vector<int> hits = findHits(wav);
    // At 120 beats a minute a beat lasts 500 ms and a step a quarter of that, 125 ms; column 6
    // therefore sounds at 750 ms and column 12 at 1500 ms.
    const std::vector<int> steps = {0, 500, 750, 1500};
    // The loop below indexes steps by the number of hits, so a different count has to end the test
    // here.
    ASSERT_EQ(hits.size(), steps.size()) << ::testing::PrintToString(hits);
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(hits[i], steps[i], 5) << i;  // within the attack of the sample
}

// Widens to int before abs, so that -32768 counts as 32768. An unreadable file gives 0.
int peakOf(const Wav& wav)
{
    int peak = 0;
    for (const int16_t sample : wav.samples) peak = std::max(peak, std::abs(int(sample)));
    return peak;
}

// What soxi says of a sound file: its type, bits a sample and length in samples.
std::string soxi(const std::filesystem::path& path)
{
    // Each soxi call prints one line, so 16-bit FLAC of three seconds at 44100 gives "flac", "16"
    // and "132300". The && stops at the first call that fails, which leaves the text short and the
    // comparison unequal.
    const std::string command =
        "soxi -t '" + path.string() + "' && soxi -b '" + path.string() + "' && soxi -s '" + path.string() + "'";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

TEST(RenderCommand, WritesFlacAnd24BitFilesAndTakesAGain)
{
    testing_support::TemporaryFolder folder;
    testing_support::PrivateSettings settings;
    const std::filesystem::path work = folder.file("bar.rvx");
    ASSERT_TRUE(writeOneBarSong(work, 120, 4, {{0, 36}, {8, 38}}));
    // One measure of 16 steps of 125 ms and the second of ring-out.
    const std::string frames = std::to_string(3 * SampleRate) + "\n";

    // Without --format the file name's extension chooses the type. The next run has an extension
    // that names no type and relies on --format instead; --bits is tried both with an equals sign
    // and as a separate argument.
    ASSERT_EQ(runRvtool({"render", "--quiet", work.string(), folder.file("bar.flac").string()}).status, 0);
    EXPECT_EQ(soxi(folder.file("bar.flac")), "flac\n16\n" + frames);
    ASSERT_EQ(
        runRvtool({"render", "--bits=24", "--format", "flac", work.string(), folder.file("bar.sound").string()}).status,
        0);
    EXPECT_EQ(soxi(folder.file("bar.sound")), "flac\n24\n" + frames);
    ASSERT_EQ(runRvtool({"render", "--bits", "24", work.string(), folder.file("bar24.wav").string()}).status, 0);
    EXPECT_EQ(soxi(folder.file("bar24.wav")), "wav\n24\n" + frames);

    // Both gains are given explicitly, and without --bits the files have the 16-bit samples that
    // readWav expects.
    ASSERT_EQ(runRvtool({"render", "--gain", "0", work.string(), folder.file("loud.wav").string()}).status, 0);
    ASSERT_EQ(runRvtool({"render", "--gain=-20", work.string(), folder.file("soft.wav").string()}).status, 0);
    const int loud = peakOf(readWav(folder.file("loud.wav"))), soft = peakOf(readWav(folder.file("soft.wav")));
    // Guards the division below and shows that the soft file was read and is not silent.
    ASSERT_GT(soft, 0);
    EXPECT_NEAR(double(loud) / soft, 10.0, 0.5);  // 20 dB
}

TEST(RenderCommand, RefusesWhatItCannotRender)
{
    testing_support::TemporaryFolder folder;
    testing_support::PrivateSettings settings;
    const std::string out = folder.file("out.wav").string();
    // Status 1 stands for a command that was understood but failed, as with a missing work file or
    // soundfont; status 2 stands for a command line that was refused.
    EXPECT_EQ(runRvtool({"render", folder.file("missing.rvx").string(), out}).status, 1);
    EXPECT_EQ(runRvtool({"render", "only-one-file.rvx"}).status, 2);
    EXPECT_EQ(runRvtool({"render", folder.file("a.rvx").string(), out, "--soundfont", folder.file("none.sf2").string()})
                  .status,
              1);
    // The work file a.rvx does not exist here either, so getting 2 instead of 1 shows that the
    // options are checked before the file is opened.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--bits", "20"}, {"--bits", "0x10"}, {"--format", "mp3"}, {"--gain", "loud"}, {"--gain", "0x3"}})
        EXPECT_EQ(runRvtool({"render", folder.file("a.rvx").string(), out, args[0], args[1]}).status, 2)
            << args[0] << args[1];
    EXPECT_EQ(runRvtool({"render", folder.file("a.rvx").string(), folder.file("out.mp3").string()}).status, 2);
    // No refused or failed run may leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PlayCommand, ADeviceForTheRunLeavesTheUsersSettingsAlone)
{
    testing_support::TemporaryFolder folder;
    testing_support::PrivateSettings settings;
    platform::writeSetting(platform::MidiSettingsKey, "Output", "Users Synth");
    const std::filesystem::path work = folder.file("bar.rvx");
    ASSERT_TRUE(writeOneBarSong(work, 120, 4, {{0, 36}}));
    // The device name matches nothing, so the run has to fail with the engine's message on stderr
    // instead of falling back to the stored output.
    const RvtoolRun run = runRvtool({"play", work.string(), "--device", "No Such Device", "--seconds", "0.2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("Invalid or no output device installed!"), std::string::npos) << run.errors;
    // Read after the child has ended, so a value it had written over the stored one would show.
    EXPECT_EQ(platform::readSetting(platform::MidiSettingsKey, "Output"), "Users Synth");
}

// The named a.rvx is never written, so status 2 has to come from the arguments alone. Patterns 0
// and 101 are out of range, --pattern excludes --song, and --from is refused without --song.
TEST(PlayCommand, UsageErrors)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"play"},
                                               {"play", "a.rvx", "--pattern", "0"},
                                               {"play", "a.rvx", "--pattern", "101"},
                                               {"play", "a.rvx", "--pattern", "2", "--song"},
                                               {"play", "a.rvx", "--from", "2"},
                                               {"play", "a.rvx", "--seconds", "-1"},
                                               {"play", "a.rvx", "--bogus"}})
        EXPECT_EQ(runRvtool(args).status, 2) << ::testing::PrintToString(args);
}

}  // namespace
}  // namespace engine_tests
