// rvtool play: plays a pattern in a loop or the song through the five exported operations, as
// the program does, and prints the beat messages. Ctrl-C or --seconds stops it.
#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "document/document.h"
#include "document/song_operations.h"
#include "document/work_file.h"
#include "engine/pelosyn.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"
#include "rvtool/command_registry.h"

namespace rvtool {
namespace {

int runPlay(const std::vector<std::string>& args);
const Command PlayCommand{"play", "FILE.rvx [--pattern N | --song [--from M]] [--device NAME] [--seconds S]", runPlay};

volatile std::sig_atomic_t interrupted = 0;
extern "C" void onInterrupt(int) { interrupted = 1; }

// A number within [low, high], the whole text read.
std::optional<double> parseNumber(const std::string& text, double low, double high)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= low && value <= high))
        return std::nullopt;
    return value;
}

struct PlayOptions {
    std::string file;
    int pattern = 1;
    bool song = false;
    int from = 1;
    std::optional<std::string> device;
    std::optional<double> seconds;
};

std::optional<PlayOptions> parsePlayOptions(const std::vector<std::string>& args, std::string& problem)
{
    PlayOptions options;
    bool patternGiven = false, fromGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--song") {
            options.song = true;
        } else if (arg == "--pattern" || arg == "--from" || arg == "--device" || arg == "--seconds") {
            if (i + 1 >= args.size()) {
                problem = arg + " needs a value";
                return std::nullopt;
            }
            const std::string& value = args[++i];
            if (arg == "--device") {
                options.device = value;
            } else if (arg == "--seconds") {
                options.seconds = parseNumber(value, 0.0, 1e6);
                if (!options.seconds || *options.seconds <= 0) {
                    problem = "--seconds wants a positive number";
                    return std::nullopt;
                }
            } else {
                std::optional<double> number = parseNumber(value, 1, arg == "--pattern" ? MaxPatterns : SongEntries);
                if (!number || *number != int(*number)) {
                    problem = arg + (arg == "--pattern" ? " wants a pattern number 1 to 100" : " wants a song entry 1 to 300");
                    return std::nullopt;
                }
                (arg == "--pattern" ? options.pattern : options.from) = int(*number);
                (arg == "--pattern" ? patternGiven : fromGiven) = true;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            problem = "unknown option " + arg;
            return std::nullopt;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            problem = "one work file only";
            return std::nullopt;
        }
    }
    if (options.file.empty())
        problem = "no work file given";
    else if (patternGiven && options.song)
        problem = "--pattern and --song exclude each other";
    else if (fromGiven && !options.song)
        problem = "--from needs --song";
    return problem.empty() ? std::optional(options) : std::nullopt;
}

// The output device chosen for this run only: a private copy of the settings with "Output"
// replaced, so the user's own settings stay as they are.
class RunSettings {
public:
    bool use(const std::string& device)
    {
        const std::string original = platform::settingsFilePath();
        char pattern[] = "/tmp/rvtool-play-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        folder_ = pattern;
        const std::filesystem::path file = folder_ / "settings.ini";
        std::error_code ignored;
        std::filesystem::copy_file(original, file, ignored);
        setenv("TARVENOLI_SETTINGS", file.c_str(), 1);
        return platform::writeSetting(platform::MidiSettingsKey, "Output", device);
    }
    ~RunSettings()
    {
        if (folder_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

void printMessage(uint32_t message, intptr_t lParam, bool& stopped)
{
    const uint32_t packed = uint32_t(lParam);
    if (message == WM_ENGINE_BEAT)
        std::printf("beat %u pattern %u\n", packed & 0xFFFF, packed >> 16);
    else if (message == WM_ENGINE_STOPPED)
        stopped = true;
    std::fflush(stdout);
}

int runPlay(const std::vector<std::string>& args)
{
    std::string problem;
    const std::optional<PlayOptions> options = parsePlayOptions(args, problem);
    if (!options)
        return usageError(PlayCommand, problem);

    RunSettings settings;
    if (options->device && !settings.use(*options->device)) {
        std::fprintf(stderr, "rvtool play: cannot keep the device choice for this run\n");
        return ExitFailure;
    }
    Document* document = allocateDocument();
    if (!document)
        return ExitFailure;
    std::unique_ptr<Document, void (*)(Document*)> owner(document, freeDocument);
    InitDocument(*document);
    if (!LoadWorkFile(*document, options->file))
        return ExitFailure;
    DocumentState& state = document->state;
    if (options->song) {
        if (options->from > SongLength(*document)) {
            std::fprintf(stderr, "rvtool play: the song has %d measures\n", SongLength(*document));
            return ExitFailure;
        }
        fillSongPlayBuffer(*document);
    }
    setCurrentPattern(*document, options->pattern - 1);

    bool stopped = false;
    const platform::WindowHandle frame = platform::registerWindowClass(
        "Vamelko", [&stopped](uint32_t message, uintptr_t, intptr_t lParam) { printMessage(message, lParam, stopped); });
    rvSetTiming(state.Tempo, state.Division);
    const int started = rvPlayBack(document->tables.patternStore, &document->tables.drumKit, state.Division,
                                   options->song ? PLAY_SONG : PLAY_PATTERN, &state.CurrentPattern, uint32_t(state.Channel),
                                   state.BeatsPerMeasure, document->tables.stepTable, document->tables.songPlayBuffer,
                                   options->song ? options->from - 1 : 0);
    if (!started) {
        platform::unregisterWindowClass(frame);
        return ExitFailure;
    }

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    using Clock = std::chrono::steady_clock;
    const auto deadline = options->seconds ? Clock::now() + std::chrono::duration<double>(*options->seconds) : Clock::time_point::max();
    pollfd wake{platform::messageWakeDescriptor(), POLLIN, 0};
    while (!stopped && !interrupted && Clock::now() < deadline) {
        poll(&wake, 1, 20);
        platform::dispatchPendingMessages();
    }
    rvStopPlay();
    platform::dispatchPendingMessages();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    platform::unregisterWindowClass(frame);
    return ExitSuccess;
}

const CommandRegistrar registrar(PlayCommand);

}  // namespace
}  // namespace rvtool
