// rvtool render: plays the song through FluidSynth offline, step by step at the document's
// tempo as the engine would (All Notes Off, then the column's note-ons, each step at the
// sample of its exact due time), and writes the sound as a 44.1 kHz 16-bit stereo WAV file.
#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "document/document.h"
#include "document/file_io.h"
#include "document/song_operations.h"
#include "document/work_file.h"
#include "engine/step_schedule.h"
#include "platform/settings_store.h"
#include "platform/synth_gain.h"
#include "rvtool/command_registry.h"

namespace rvtool {
namespace {

struct RenderOptions {
    std::string work;
    std::string out;
    std::optional<std::string> soundFont;
};

constexpr int SampleRate = 44100;
constexpr int Channels = 2;
constexpr int TailMs = 1000;  // lets the last hits ring out
constexpr const char* DefaultSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

std::optional<std::string> chooseSoundFont(const std::optional<std::string>& given)
{
    if (given)
        return std::filesystem::exists(*given) ? given : std::nullopt;
    if (auto stored = platform::readSetting(platform::MidiSettingsKey, "SoundFont"); stored && std::filesystem::exists(*stored))
        return stored;
    for (const char* path : DefaultSoundFonts)
        if (std::filesystem::exists(path))
            return std::string(path);
    return std::nullopt;
}

void appendLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> encodeWav(const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = uint32_t(samples.size() * sizeof(int16_t));
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    for (char c : std::string_view("RIFF")) out.push_back(uint8_t(c));
    appendLe(out, 36 + dataBytes, 4);
    for (char c : std::string_view("WAVEfmt ")) out.push_back(uint8_t(c));
    appendLe(out, 16, 4);
    appendLe(out, 1, 2);  // PCM
    appendLe(out, Channels, 2);
    appendLe(out, SampleRate, 4);
    appendLe(out, SampleRate * Channels * 2, 4);
    appendLe(out, Channels * 2, 2);
    appendLe(out, 16, 2);
    for (char c : std::string_view("data")) out.push_back(uint8_t(c));
    appendLe(out, dataBytes, 4);
    for (int16_t sample : samples)
        appendLe(out, uint16_t(sample), 2);
    return out;
}

struct Synth {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    platform::PeakLimiter limiter{SampleRate};
    ~Synth()
    {
        if (synth)
            delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    // Renders frames up to `untilFrame` of the whole piece.
    void renderTo(std::vector<int16_t>& samples, uint64_t untilFrame)
    {
        const uint64_t have = samples.size() / Channels;
        if (untilFrame <= have)
            return;
        const int frames = int(untilFrame - have);
        samples.resize(untilFrame * Channels);
        platform::renderLimited(synth, limiter, samples.data() + have * Channels, frames);
    }
};

// Plays the measures of the SongPlayBuffer in order, as the song-mode callback does.
std::vector<int16_t> renderSong(Synth& synth, const Document& d, uint32_t stepsPerMinute)
{
    const int channel = int(d.state.Channel) - 1;
    const int positions = std::clamp(d.state.Division * d.state.BeatsPerMeasure, 1, StepTableEntries);
    std::vector<int16_t> samples;
    uint64_t step = 0;
    auto frameOf = [stepsPerMinute](uint64_t n) { return engine::eventOffset(n, stepsPerMinute, SampleRate); };
    for (int entry = 0; entry < SongPlayBufferSize && d.tables.songPlayBuffer[entry] >= 0; ++entry) {
        const int pattern = d.tables.songPlayBuffer[entry];
        if (pattern >= MaxPatterns)
            break;
        for (int position = 0; position < positions; ++position, ++step) {
            synth.renderTo(samples, frameOf(step));
            fluid_synth_cc(synth.synth, channel, 123, 0);
            const int column = d.tables.stepTable[position];
            for (int line = 0; line < LinesPerPattern; ++line)
                if (const uint8_t velocity = cellAt(d, pattern, line, column))
                    fluid_synth_noteon(synth.synth, channel, kitKey(d, line) & 0x7F, std::min<int>(velocity, 127));
        }
    }
    synth.renderTo(samples, frameOf(step) + uint64_t(TailMs) * SampleRate / 1000);
    return samples;
}

int runRender(const RenderOptions& options)
{
    const std::vector<std::string> files{options.work, options.out};
    const std::optional<std::string>& soundFontArg = options.soundFont;
    const std::optional<std::string> soundFont = chooseSoundFont(soundFontArg);
    if (!soundFont) {
        std::fprintf(stderr, "rvtool render: no soundfont found%s\n", soundFontArg ? (": " + *soundFontArg).c_str() : "");
        return ExitFailure;
    }
    std::unique_ptr<Document, void (*)(Document*)> document(allocateDocument(), freeDocument);
    if (!document)
        return ExitFailure;
    InitDocument(*document);
    if (!LoadWorkFile(*document, files[0]))
        return ExitFailure;
    if (SongLength(*document) == 0) {
        std::fprintf(stderr, "rvtool render: the song is empty\n");
        return ExitFailure;
    }
    fillSongPlayBuffer(*document);

    Synth synth;
    fluid_settings_setnum(synth.settings, "synth.sample-rate", SampleRate);
    fluid_settings_setint(synth.settings, "synth.reverb.active", 0);
    fluid_settings_setint(synth.settings, "synth.chorus.active", 0);
    fluid_settings_setnum(synth.settings, "synth.gain", platform::fluidGain(platform::synthGainDb()));
    synth.synth = new_fluid_synth(synth.settings);
    if (!synth.synth || fluid_synth_sfload(synth.synth, soundFont->c_str(), 1) == FLUID_FAILED) {
        std::fprintf(stderr, "rvtool render: cannot load the soundfont %s\n", soundFont->c_str());
        return ExitFailure;
    }
    // The schedule the engine plays this document at: Tempo x Division steps a minute.
    const uint32_t stepsPerMinute = std::max(1u, uint32_t(document->state.Tempo) * uint32_t(document->state.Division));
    const std::vector<int16_t> samples = renderSong(synth, *document, stepsPerMinute);
    const std::vector<uint8_t> wav = encodeWav(samples);
    FileError error;
    if (!writeFileSafely(files[1], wav, error)) {
        std::fprintf(stderr, "rvtool render: cannot write %s\n", error.describe().c_str());
        return ExitFailure;
    }
    return ExitSuccess;
}

CommandRun defineRender(CLI::App& command)
{
    auto options = std::make_shared<RenderOptions>();
    command.add_option("FILE.rvx", options->work, "The work file")->required();
    command.add_option("OUT.wav", options->out, "The sound file to write")->required();
    command.add_option_function<std::string>("--soundfont", [options](const std::string& path) { options->soundFont = path; },
                                             "The SoundFont (default: the settings' one, else the General MIDI one)")->type_name("SF2");
    return [options] { return runRender(*options); };
}

const CommandRegistrar registrar({"render", "FILE.rvx OUT.wav [--soundfont SF2]", "The song played by the built-in synthesizer, as a sound file", defineRender});

}  // namespace
}  // namespace rvtool
