// rvtool render: the engine plays the song on its offline clock into FluidSynth, each event at
// its exact sample, through the synthesizer's limiter, and the sound streams to a WAV or FLAC
// file, 16 or 24 bit stereo at 44.1 kHz, in constant memory.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "document/document.h"
#include "document/playback.h"
#include "document/song_operations.h"
#include "engine/offline_clock.h"
#include "platform/device_library.h"
#include "platform/settings_store.h"
#include "platform/synth_gain.h"
#include "rvtool/command_registry.h"
#include "rvtool/decimal_number.h"
#include "rvtool/loaded_document.h"
#include "rvtool/progress_bar.h"
#include "rvtool/sound_file.h"

namespace rvtool {
namespace {

// The bits and the format are checked in runRender, not while parsing. An unset gainDb leaves the
// synthesizer's gain as the settings have it.
struct RenderOptions {
    std::string work;
    std::string out;
    std::optional<std::string> soundFont;
    std::string format;  // empty: by the extension
    int bits = 16;
    std::optional<double> gainDb;
    bool quiet = false;
};

constexpr int SampleRate = 44100;
constexpr int Channels = 2;
constexpr int TailMs = 1000;  // lets the last hits ring out
constexpr int BlockFrames = 4096;

CommandRun defineRender(CommandOptions& command);
const Command RenderCommand{
    "render", "FILE.rvx OUT.wav|OUT.flac [--format wav|flac] [--bits 16|24] [--gain DB] [--soundfont SF2] [--quiet]",
    "The song played by the built-in synthesizer, written as a sound file", defineRender};
// Tried in this order; the first that exists is used.
constexpr const char* DefaultSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// Only regular files: FluidSynth would wait forever on a FIFO.
std::optional<std::string> chooseSoundFont(const std::optional<std::string>& given)
{
    // A SoundFont named on the command line gets no fallback: a mistyped path fails rather than
    // rendering with other sounds. A stored path that no longer exists falls through to the
    // defaults.
    if (given) return std::filesystem::is_regular_file(*given) ? given : std::nullopt;
    if (auto stored = platform::readSetting(platform::MidiSettingsKey, "SoundFont");
        stored && std::filesystem::is_regular_file(*stored))
        return stored;
    for (const char* path : DefaultSoundFonts)
        if (std::filesystem::is_regular_file(path)) return std::string(path);
    return std::nullopt;
}

// Renders the song into the file block by block, so memory stays the same for any length: the
// sound up to each event's frame, then the event.
class SongRender final : public engine::OfflineTarget {
public:
    // Keeps references only, so the synthesizer, the writer and the progress bar must outlive it.
    SongRender(platform::midi::OfflineSynthesizer& synth, SoundFileWriter& out, ProgressBar& progress)
        : synth_(synth), out_(out), progress_(progress)
    {
    }

    // The sound before the event is rendered first, so the message takes effect exactly at
    // `frame`. Events on the same frame render nothing between them and are sent one after
    // another. False means the file could not be written.
    bool event(uint64_t frame, uint32_t message) override
    {
        if (!renderTo(frame)) return false;
        synth_.send(message);
        return true;
    }

    // Sound up to `frame` of the whole piece.
    bool renderTo(uint64_t frame)
    {
        // From 0 to frame 10000 this makes blocks of 4096, 4096 and 1808 frames. A frame already
        // reached renders nothing, so the position never goes back.
        while (done_ < frame) {
            // The minimum is taken in 64 bits before narrowing, so a long gap cannot overflow the
            // int.
            const int frames = int(std::min<uint64_t>(frame - done_, BlockFrames));
            synth_.render(block_, frames);
            // The block is interleaved: left starts at 0, right at 1, and each channel advances by
            // 2.
            limiter_.process(block_, block_ + 1, frames, Channels);
            if (!out_.write(std::span<const float>(block_, size_t(frames) * Channels))) return false;
            done_ += uint64_t(frames);
            progress_.update(done_);
        }
        return true;
    }

private:
    platform::midi::OfflineSynthesizer& synth_;
    SoundFileWriter& out_;
    ProgressBar& progress_;
    // Frames written so far, which is also the position in the piece.
    uint64_t done_ = 0;
    // One for the whole piece, so what it keeps from one block carries into the next.
    platform::PeakLimiter limiter_{SampleRate};
    float block_[BlockFrames * Channels] = {};
};

// Takes no sound: a run through the song that only finds where it ends.
class SongLengthProbe final : public engine::OfflineTarget {
public:
    // True each time, so that the run reaches the end of the song.
    bool event(uint64_t, uint32_t) override { return true; }
};

// Plays the SongPlayBuffer from its first entry to its end, and lets the last hits ring out.
bool renderSong(platform::midi::OfflineSynthesizer& synth, const Document& d, SoundFileWriter& out, bool showProgress)
{
    // Played twice: first into the probe for the length, which the progress bar needs in advance,
    // then into the file.
    const engine::OfflineSong song = offlineSong(d);
    SongLengthProbe probe;
    // The tail is 1000 x 44100 / 1000 = 44100 frames, so a song that ends at frame 441000 gives
    // 485100.
    const uint64_t total = engine::playSongOffline(song, SampleRate, probe).value_or(0) + TailMs * SampleRate / 1000;
    ProgressBar progress("rendering", total, showProgress);
    // On the heap because the object holds its block: 4096 frames of 2 floats, 32 KiB.
    const auto render = std::make_unique<SongRender>(synth, out, progress);
    // The last event leaves the sound at that event's frame; renderTo adds the rest up to `total`,
    // tail included.
    return engine::playSongOffline(song, SampleRate, *render) && render->renderTo(total);
}

// --format wins over the extension. "take.FLAC" gives FLAC, "take" and "-" give WAV, and
// "take.ogg" gives nothing, which the caller reports. Since SoundFileWriter refuses WAV on a pipe,
// a pipe needs --format flac.
std::optional<SoundFormat> chooseFormat(const RenderOptions& options)
{
    std::string name = options.format;
    if (name.empty()) {
        name = std::filesystem::path(options.out).extension().string();
        if (!name.empty()) name.erase(0, 1);
        if (options.out == "-" || name.empty()) name = "wav";
    }
    // Through unsigned char, as tolower is undefined for negative values, which a non-ASCII byte
    // can be in a plain char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (name == "wav") return SoundFormat::Wav;
    if (name == "flac") return SoundFormat::Flac;
    return std::nullopt;
}

// The target is opened last, so a wrong option, a missing SoundFont or an empty song is reported
// before the output is touched.
int runRender(const RenderOptions& options)
{
    const std::optional<SoundFormat> format = chooseFormat(options);
    if (!format) return usageError(RenderCommand, "--format must be wav or flac (or the file end in .wav or .flac)");
    if (options.bits != 16 && options.bits != 24) return usageError(RenderCommand, "--bits must be 16 or 24");
    const std::optional<std::string> soundFont = chooseSoundFont(options.soundFont);
    if (!soundFont) {
        std::fprintf(stderr, "rvtool render: no soundfont found%s\n",
                     options.soundFont ? (": " + *options.soundFont).c_str() : "");
        return ExitFailure;
    }
    const DocumentPointer document = openWorkFile("render", options.work);
    if (!document) return ExitFailure;
    if (SongLength(*document) == 0) {
        std::fprintf(stderr, "rvtool render: the song is empty\n");
        return ExitFailure;
    }
    // Must come before renderSong, which plays from this buffer and not from the song itself.
    fillSongPlayBuffer(*document);

    // Set before the synthesizer is opened.
    if (options.gainDb) platform::setSynthGainDb(*options.gainDb);
    const platform::midi::DeviceLibrary* library = platform::midi::deviceLibrary();
    // This text stands when there is no library at all; otherwise openOfflineSynthesizer is handed
    // the string for its own reason.
    std::string problem = "the device library is missing";
    const auto synth = library ? library->openOfflineSynthesizer(*soundFont, SampleRate, problem) : nullptr;
    if (!synth) {
        std::fprintf(stderr, "rvtool render: %s\n", problem.c_str());
        return ExitFailure;
    }
    SoundFileWriter out;
    // finish() is reached only after a complete render, so one that breaks off does not replace
    // the target. A failure in any of the three prints the writer's error.
    if (!out.open(options.out, *format, options.bits, SampleRate, Channels) ||
        !renderSong(*synth, *document, out, !options.quiet && progressWanted()) || !out.finish()) {
        std::fprintf(stderr, "rvtool render: cannot write %s\n", out.error().c_str());
        return ExitFailure;
    }
    return ExitSuccess;
}

std::string defaultGainText()
{
    // to_chars writes no terminator; the zeroed buffer with its last byte held back supplies one.
    char text[32] = {};
    std::to_chars(text, text + sizeof text - 1, platform::DefaultSynthGainDb);
    return text;
}

CommandRun defineRender(CommandOptions& command)
{
    // Shared, because the bindings and the runner refer to it after this function has returned.
    auto options = std::make_shared<RenderOptions>();
    command.argument("FILE.rvx", options->work, "The work file");
    command.argument("OUT.wav", options->out, "The sound file to write ('-': standard output)");
    command
        .text(
            "--soundfont", [options](const std::string& path) { options->soundFont = path; },
            "The SoundFont (default: the settings' one, else the General MIDI one)")
        .typeName("SF2");
    command.text("--format", options->format, "wav or flac (default: by the file's extension, else wav)")
        .typeName("wav|flac");
    command.number("--bits", options->bits, "Bits a sample: 16 (default) or 24");
    command
        .text(
            "--gain",
            [options](const std::string& text) {
                // Negative gains are accepted as far as parseDecimal reads them; no range is
                // checked here.
                double gain = 0;
                if (!parseDecimal(text, gain))
                    throw UsageProblem("--gain needs a decimal number of dB, not '" + text + "'");
                options->gainDb = gain;
            },
            "The synthesizer's gain in dB (default: the 'Synth Gain' setting, else " + defaultGainText() + ")")
        .typeName("DB");
    command.flag("--quiet", options->quiet, "No progress bar");
    return [options] { return runRender(*options); };
}

}  // namespace

const Command& renderCommand() { return RenderCommand; }
}  // namespace rvtool
