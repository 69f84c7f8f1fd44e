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
#include "document/playback.h"
#include "engine/pelosyn.h"
#include "platform/midi_services.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"
#include "rvtool/command_registry.h"
#include "rvtool/decimal_number.h"
#include "rvtool/loaded_document.h"

namespace rvtool {
namespace {

// Declared ahead because PlayCommand holds its address, while the function it defines needs
// PlayCommand for usage errors.
CommandRun definePlay(CommandOptions& command);
const Command PlayCommand{"play", "FILE.rvx [--pattern N | --song [--from M]] [--device NAME] [--seconds S]",
                          "Plays a pattern in a loop or the song, printing the beats", definePlay};

// The type a signal handler may write. The handler only raises it; the loop in runPlay reads it
// and does the stopping outside the handler.
volatile std::sig_atomic_t interrupted = 0;
extern "C" void onInterrupt(int) { interrupted = 1; }

// With no options given, pattern 1 loops until a signal. Pattern and song entry count from 1 here;
// runPlay subtracts 1 when it starts playing. The optionals keep "not given" apart from any value.
struct PlayOptions {
    std::string file;
    int pattern = 1;
    bool song = false;
    int from = 1;
    std::optional<std::string> device;
    std::optional<double> seconds;
};

// The checks the options need beyond their syntax; empty when they hold.
std::string playOptionsProblem(const PlayOptions& options, const CommandOptions& command)
{
    // The defaults are 1, so the values alone cannot tell whether an option was typed: "--song
    // --pattern 1" must be refused, but plain "--song" not.
    const bool patternGiven = command.given("--pattern"), fromGiven = command.given("--from");
    if (options.seconds && *options.seconds <= 0) return "--seconds wants a positive number";
    if (options.pattern < 1 || options.pattern > MaxPatterns) return "--pattern wants a pattern number 1 to 100";
    if (options.from < 1 || options.from > SongEntries) return "--from wants a song entry 1 to 300";
    if (patternGiven && options.song) return "--pattern and --song exclude each other";
    if (fromGiven && !options.song) return "--from needs --song";
    return "";
}

// The output device chosen for this run only: a private copy of the settings with "Output"
// replaced, so the user's own settings stay as they are.
class RunSettings {
public:
    // False when the folder cannot be made or the device cannot be written. The path of the user's
    // file is read before setenv points the settings at the copy.
    bool use(const std::string& device)
    {
        const std::string original = platform::settingsFilePath();
        char pattern[] = "/tmp/rvtool-play-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        folder_ = pattern;
        const std::filesystem::path file = folder_ / "settings.ini";
        // A copy that fails, as when there is no settings file yet, is no failure of its own; the
        // result rests on writeSetting.
        std::error_code ignored;
        std::filesystem::copy_file(original, file, ignored);
        setenv("TARVENOLI_SETTINGS", file.c_str(), 1);
        return platform::writeSetting(platform::MidiSettingsKey, "Output", device);
    }
    // An empty folder_ means no copy was made. Otherwise the folder goes with everything in it, on
    // each return from runPlay.
    ~RunSettings()
    {
        if (folder_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

// A beat carries the pattern in the high 16 bits and the beat in the low 16: 0x00030002 prints
// "beat 2 pattern 3". The flush lets a reader at the end of a pipe see each beat as it comes.
void printMessage(uint32_t message, intptr_t lParam, bool& stopped)
{
    const uint32_t packed = uint32_t(lParam);
    if (message == WM_ENGINE_BEAT)
        std::printf("beat %u pattern %u\n", packed & 0xFFFF, packed >> 16);
    else if (message == WM_ENGINE_STOPPED)
        stopped = true;
    std::fflush(stdout);
}

// The checks that can fail come first, then the window, the timing and the start. Once playing has
// started, there is one way out, through stopPlayback.
int runPlay(const PlayOptions* options)
{
    // Declared before the document so that it is destroyed after it, and made before the file is
    // opened.
    RunSettings settings;
    if (options->device && !settings.use(*options->device)) {
        std::fprintf(stderr, "rvtool play: cannot keep the device choice for this run\n");
        return ExitFailure;
    }
    const DocumentPointer document = openWorkFile("play", options->file);
    if (!document) return ExitFailure;
    const DocumentValues& values = document->values;
    const SessionState& session = document->session;
    // As --from is at least 1, this also refuses an empty song.
    if (options->song && options->from > SongLength(*document)) {
        std::fprintf(stderr, "rvtool play: the song has %d measures\n", SongLength(*document));
        return ExitFailure;
    }

    // The window's handler holds a reference to this, so each return below unregisters the window
    // first.
    bool stopped = false;
    const platform::WindowHandle frame = platform::registerWindowClass(
        "Vamelko",
        [&stopped](uint32_t message, uintptr_t, intptr_t lParam) { printMessage(message, lParam, stopped); });
    rvSetTiming(values.Tempo, values.Division);
    // Only a change from this count means a loss during the run; earlier losses do not end it.
    const uint32_t lostBefore = platform::midiOutLostCount();
    // A song of at least one measure: playSong gives no warning here.
    const bool started = options->song ? playSong(*document, options->from - 1) == NoWarning && session.IsPlaying
                                       : playPattern(*document, options->pattern - 1);
    if (!started) {
        platform::unregisterWindowClass(frame);
        return ExitFailure;
    }

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    using Clock = std::chrono::steady_clock;
    // The sum keeps fractions of a second, so 1.5 stops after one and a half. Without --seconds
    // the deadline is the clock's last moment, which never comes.
    const auto deadline =
        options->seconds ? Clock::now() + std::chrono::duration<double>(*options->seconds) : Clock::time_point::max();
    pollfd wake{platform::messageWakeDescriptor(), POLLIN, 0};
    // A device that goes away (a JACK server shutting down) would leave the run playing nothing.
    bool lost = false;
    while (!stopped && !interrupted && !lost && Clock::now() < deadline) {
        // Wakes for a message or after 20 ms, so that a signal, a lost device or the deadline is
        // noticed even when no message arrives. A poll cut short by a signal just leads to the
        // next check.
        poll(&wake, 1, 20);
        platform::dispatchPendingMessages();
        lost = platform::midiOutLostCount() != lostBefore;
    }
    stopPlayback(*document);
    // Delivers what stopping has posted while the handler and `stopped` still exist.
    platform::dispatchPendingMessages();
    // From here a second Ctrl-C ends the process in the system's default way.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    platform::unregisterWindowClass(frame);
    // A lost device is the one end of playing that counts as a failure; a signal, the deadline and
    // the engine's own stop are successes.
    if (lost) {
        std::fprintf(stderr, "rvtool play: the output device went away while playing\n");
        return ExitFailure;
    }
    return ExitSuccess;
}

CommandRun definePlay(CommandOptions& command)
{
    // Shared, because the option bindings and the returned runner use it after this function has
    // returned.
    auto options = std::make_shared<PlayOptions>();
    command.argument("FILE.rvx", options->file, "The work file");
    command.number("--pattern", options->pattern, "The pattern to loop (1 to 100, default 1)");
    command.flag("--song", options->song, "Play the song instead");
    command.number("--from", options->from, "With --song: the song entry to start at (1 to 300)");
    command.text("--device", [options](const std::string& name) { options->device = name; },
            "The output device for this run only (the settings stay)")
        .typeName("NAME");
    command.text("--seconds",
            [options](const std::string& text) {
                double seconds = 0;
                // Only the syntax is checked here; zero and negative numbers are left to
                // playOptionsProblem.
                if (!parseDecimal(text, seconds)) throw UsageProblem("--seconds wants a positive number");
                options->seconds = seconds;
            },
            "Stop after this time")
        .typeName("S");
    // The checks wait until the run, since combinations of options are known only after the whole
    // command line is parsed.
    return [options, command]() {
        const std::string problem = playOptionsProblem(*options, command);
        return problem.empty() ? runPlay(options.get()) : usageError(PlayCommand, problem);
    };
}

}  // namespace

const Command& playCommand() { return PlayCommand; }
}  // namespace rvtool
