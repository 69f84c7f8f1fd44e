// JACK timing on a private server (dummy driver, 48 kHz): where due-time stamps land while every
// other core is busy, and how evenly the engine's steps arrive at another client.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "engine/pelosyn.h"
#include "platform/midi_services.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"

namespace {

using namespace std::chrono_literals;

constexpr int SampleRate = 48000;
constexpr int64_t GuardUs = 4000;  // the backend's guard

int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// A child process for the run: jackd or stress-ng, ended with SIGTERM (and with this program).
class Child {
public:
    explicit Child(std::vector<std::string> args)
    {
        pid_ = fork();
        if (pid_ != 0) return;
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ~Child()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// A second client: "probe:in" records each event's frame, and the frame of the time the sender
// gave for it (by the conversion of the period it arrived in); counts the server's xruns.
class Probe {
public:
    static constexpr size_t Capacity = 1 << 14;
    struct Event {
        jack_nframes_t frame;
        jack_nframes_t expected;
        uint32_t index;  // key | velocity << 7
    };
    bool open()
    {
        for (int attempt = 0; attempt < 200 && client_ == nullptr; ++attempt) {
            client_ = jack_client_open("probe", JackNoStartServer, nullptr);
            if (client_ == nullptr) std::this_thread::sleep_for(50ms);
        }
        if (client_ == nullptr) return false;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Probe::process, this);
        jack_set_xrun_callback(
            client_, [](void* self) { return static_cast<Probe*>(self)->xruns_.fetch_add(1), 0; }, this);
        return in_ != nullptr && jack_activate(client_) == 0;
    }
    ~Probe()
    {
        if (client_ == nullptr) return;
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    // The CLOCK_MONOTONIC time (µs) at which the note of this key and velocity is to sound.
    void expect(uint32_t index, int64_t monotonicUs) { soundsAt_[index % soundsAt_.size()].store(monotonicUs); }
    size_t count() const { return count_.load(std::memory_order_acquire); }
    const Event& event(size_t i) const { return events_[i]; }
    int xruns() const { return xruns_.load(); }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* probe = static_cast<Probe*>(self);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t jackMinusOurs = int64_t(jack_get_time()) - (int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000);
        const jack_nframes_t start = jack_last_frame_time(probe->client_);
        void* in = jack_port_get_buffer(probe->in_, frames);
        for (uint32_t i = 0, n = jack_midi_get_event_count(in); i < n; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, in, i) != 0 || event.size != 3 || (event.buffer[0] & 0xF0) != 0x90)
                continue;
            const size_t slot = probe->count_.load(std::memory_order_relaxed);
            if (slot >= Capacity) break;
            const uint32_t index = uint32_t(event.buffer[1]) | uint32_t(event.buffer[2]) << 7;
            const int64_t at = probe->soundsAt_[index % probe->soundsAt_.size()].load();
            probe->events_[slot] = {start + event.time,
                                    jack_time_to_frames(probe->client_, jack_time_t(at + jackMinusOurs)), index};
            probe->count_.store(slot + 1, std::memory_order_release);
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::array<Event, Capacity> events_{};
    std::atomic<size_t> count_{0};
    std::atomic<int> xruns_{0};
    std::array<std::atomic<int64_t>, 1 << 14> soundsAt_{};
};

// A private server of `period` frames with a probe, the process's JACK default while it lives.
struct PrivateJack {
    explicit PrivateJack(int period)
        : name("tarvenoli-bench-" + std::to_string(getpid()) + "-" + std::to_string(period)),
          server((setenv("JACK_DEFAULT_SERVER", name.c_str(), 1),
                  std::vector<std::string>{"jackd", "-n", name, "-d", "dummy", "-r", std::to_string(SampleRate), "-p",
                                           std::to_string(period)}))
    {
        ok = probe.open();
    }
    std::string name;
    Child server;
    Probe probe;
    bool ok = false;
};

int outputIdOf(const std::string& name)
{
    for (uint32_t id = 0, n = platform::midiOutGetNumDevs(); id < n; ++id) {
        platform::MidiOutCaps caps{};
        if (platform::midiOutGetDevCapsA(int32_t(id), &caps) == platform::MMSYSERR_NOERROR && name == caps.szPname)
            return int(id);
    }
    return -2;
}

double percentile(std::vector<double> values, double q)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(q * double(values.size() - 1))];
}

// (b) A sender at normal priority that sleeps until each step is due and hands the message with
// its due time to the JACK backend, while stress-ng keeps every other core busy. Steps whose
// wake-up was less than the guard late must land at their frame; the others are counted.
void BM_JackPlacementUnderLoad(benchmark::State& state)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency() - 1);
    Child load({"stress-ng", "--cpu", std::to_string(cores), "--quiet"});
    PrivateJack jack(256);
    if (!jack.ok) {
        state.SkipWithError("no private JACK server");
        return;
    }
    constexpr int Steps = 1000;
    constexpr int64_t StepNs = 60000000000LL / (109 * 16);  // tempo 109, Division 16
    std::vector<double> deviations;
    int late = 0, sent = 0, xruns = 0;
    for (auto _ : state) {
        platform::HMIDIOUT out = nullptr;
        if (platform::midiOutOpen(&out, outputIdOf("JACK: probe:in"), 0, 0, platform::CALLBACK_WINDOW) !=
            platform::MMSYSERR_NOERROR) {
            state.SkipWithError("cannot open JACK: probe:in");
            return;
        }
        const uint32_t latencyUs = platform::midiOutGetLatency(out);
        const size_t first = jack.probe.count();
        const int xrunsBefore = jack.probe.xruns();
        std::vector<bool> inGuard(Steps);
        const int64_t start = monotonicNs() + 50000000;
        for (int i = 0; i < Steps; ++i) {
            const int64_t due = start + i * StepNs;
            jack.probe.expect(uint32_t(i), due / 1000 + latencyUs);
            const timespec at{time_t(due / 1000000000), long(due % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
            platform::midiOutShortMsgAt(out, 0x99 | uint32_t(i & 127) << 8 | uint32_t(i >> 7) << 16, due);
            inGuard[i] = monotonicNs() - due < GuardUs * 1000;
        }
        platform::midiOutClose(out);
        xruns += jack.probe.xruns() - xrunsBefore;
        for (size_t e = first; e < jack.probe.count(); ++e) {
            const size_t i = jack.probe.event(e).index;
            if (i >= size_t(Steps)) continue;
            ++sent;
            if (!inGuard[i]) {
                ++late;
                continue;
            }
            deviations.push_back(std::abs(int32_t(jack.probe.event(e).frame - jack.probe.event(e).expected)));
        }
    }
    state.counters["steps"] = sent;
    state.counters["later_than_guard_pct"] = sent ? 100.0 * late / sent : 0;
    state.counters["deviation_p50_frames"] = percentile(deviations, 0.5);
    state.counters["deviation_p99_frames"] = percentile(deviations, 0.99);
    state.counters["deviation_max_frames"] = percentile(deviations, 1.0);
    state.counters["xruns"] = xruns;
}
BENCHMARK(BM_JackPlacementUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// (c) The engine plays a pattern with a note on every step into a private server; the spacing of
// the note-ons against the ideal step length, in frames.
void BM_JackEngineNoteSpacing(benchmark::State& state)
{
    const int period = int(state.range(0));
    PrivateJack jack(period);
    if (!jack.ok) {
        state.SkipWithError("no private JACK server");
        return;
    }
    const std::string settings =
        (std::filesystem::temp_directory_path() / ("jack-bench-" + std::to_string(getpid()) + ".ini")).string();
    setenv("TARVENOLI_SETTINGS", settings.c_str(), 1);
    platform::writeSetting(platform::MidiSettingsKey, "Output", "JACK: probe:in");
    std::unique_ptr<Document, void (*)(Document*)> document(allocateDocument(), freeDocument);
    InitDocument(*document);
    setKitKey(*document, 0, 36);
    for (int step = 0; step < StepsPerLine; ++step) setCellAt(*document, 0, 0, step, 100);
    const platform::WindowHandle frame = platform::registerWindowClass("Vamelko", [](uint32_t, uintptr_t, intptr_t) {});
    constexpr int Tempo = 109, Division = 16;
    const double idealFrames = 60.0 * SampleRate / (Tempo * Division);
    std::vector<double> errors;
    int xruns = 0;
    for (auto _ : state) {
        rvSetTiming(Tempo, Division);
        const size_t first = jack.probe.count();
        const int xrunsBefore = jack.probe.xruns();
        Document& d = *document;
        if (rvPlayBack(d.tables.patternStore, &d.tables.drumKit, Division, PLAY_PATTERN, &d.state.CurrentPattern, 10, 4,
                       d.tables.stepTable, d.tables.songPlayBuffer, 0) != 1) {
            state.SkipWithError("playback refused");
            break;
        }
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            platform::dispatchPendingMessages();
            std::this_thread::sleep_for(5ms);
        }
        rvStopPlay();
        platform::dispatchPendingMessages();
        xruns += jack.probe.xruns() - xrunsBefore;
        for (size_t e = first + 1; e < jack.probe.count(); ++e)
            errors.push_back(
                std::abs(int32_t(jack.probe.event(e).frame - jack.probe.event(e - 1).frame) - idealFrames));
    }
    platform::unregisterWindowClass(frame);
    std::filesystem::remove(settings);
    state.counters["notes"] = double(errors.size() + 1);
    state.counters["spacing_error_p50_frames"] = percentile(errors, 0.5);
    state.counters["spacing_error_p99_frames"] = percentile(errors, 0.99);
    state.counters["spacing_error_max_frames"] = percentile(errors, 1.0);
    state.counters["xruns"] = xruns;
}
BENCHMARK(BM_JackEngineNoteSpacing)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
