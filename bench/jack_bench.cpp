// JACK timing on a private server (dummy driver, 48 kHz): where due-time stamps land while every
// other core is busy, and how evenly the engine's steps and MIDI clock arrive at another client.
// A measurement during which the server reported an xrun is spoiled: it is counted and made
// again, up to Attempts times; the figures are those of the last one, with its xruns.
#include <benchmark/benchmark.h>

#include <jack/jack.h>
#include <jack/midiport.h>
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "engine/pelosyn.h"
#include "platform/midi_services.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"
#include "support/private_jack_server.h"

namespace {

using namespace std::chrono_literals;

constexpr int SampleRate = testing_support::PrivateJackServer::SampleRate;
constexpr int64_t GuardUs = 4000;  // the backend's guard
constexpr int Tempo = 109, Division = 16;
constexpr uint32_t ClocksPerBeat = 24;

int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// A second client: "probe:in" records the frame of each note-on and each MIDI clock message;
// counts the server's xruns and its own periods.
class Probe {
public:
    static constexpr size_t Capacity = 1 << 15;
    struct Event {
        jack_nframes_t frame;
        uint8_t status;
        uint32_t index;  // a note-on's key | velocity << 7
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
    size_t count() const { return count_.load(std::memory_order_acquire); }
    const Event& event(size_t i) const { return events_[i]; }
    int xruns() const { return xruns_.load(); }
    uint64_t periods() const { return periods_.load(); }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* probe = static_cast<Probe*>(self);
        probe->periods_.fetch_add(1);
        const jack_nframes_t start = jack_last_frame_time(probe->client_);
        void* in = jack_port_get_buffer(probe->in_, frames);
        for (uint32_t i = 0, n = jack_midi_get_event_count(in); i < n; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0) continue;
            const uint8_t status = event.buffer[0];
            const bool noteOn = event.size == 3 && (status & 0xF0) == 0x90;
            if (!noteOn && status != 0xF8) continue;
            const size_t slot = probe->count_.load(std::memory_order_relaxed);
            if (slot >= Capacity) break;
            const uint32_t index = noteOn ? uint32_t(event.buffer[1]) | uint32_t(event.buffer[2]) << 7 : 0;
            probe->events_[slot] = {start + event.time, status, index};
            probe->count_.store(slot + 1, std::memory_order_release);
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::array<Event, Capacity> events_{};
    std::atomic<size_t> count_{0};
    std::atomic<int> xruns_{0};
    std::atomic<uint64_t> periods_{0};
};

// A private server of `period` frames with a probe, the process's JACK default while it lives.
// A program keeps its JACK client from its start, so the measurements begin once the server and
// our client have run for a while.
struct PrivateJack {
    explicit PrivateJack(int period) : server(period)
    {
        ok = probe.open();
        if (!ok) return;
        platform::midiOutGetNumDevs();  // our client comes up
        const uint64_t settled = uint64_t(SettleSeconds * SampleRate / period);
        const auto limit = std::chrono::steady_clock::now() + 10 * SettleSeconds * 1s;
        while (probe.periods() < settled && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
    }
    static constexpr int SettleSeconds = 3;
    testing_support::PrivateJackServer server;
    Probe probe;
    bool ok = false;
};

constexpr int Attempts = 3;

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

// Distances of points from the least-squares line through them: for (due time, frame) pairs,
// from the ideal schedule at the rate the sample clock keeps.
std::vector<double> distancesFromLine(const std::vector<std::pair<double, double>>& points)
{
    double meanX = 0, meanY = 0;
    for (const auto& [x, y] : points) meanX += x, meanY += y;
    meanX /= double(points.size());
    meanY /= double(points.size());
    double sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) sxx += (x - meanX) * (x - meanX), sxy += (x - meanX) * (y - meanY);
    const double slope = sxx > 0 ? sxy / sxx : 0;
    std::vector<double> distances;
    for (const auto& [x, y] : points) distances.push_back(std::abs(y - meanY - slope * (x - meanX)));
    return distances;
}

// With --benchmark_repetitions, the best figure of the runs next to their mean and median.
double best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Once on a 256-frame and once on a 1024-frame server.
void onBothPeriods(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(256)
        ->Arg(1024)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->ComputeStatistics("best", best);
}

// (b) A sender at normal priority that sleeps until each step is due and hands the message with
// its due time to the JACK backend, while stress-ng keeps every other core busy. Steps whose
// wake-up was less than the guard late must land on the ideal schedule; the others are counted.
void BM_JackPlacementUnderLoad(benchmark::State& state)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency() - 1);
    testing_support::ChildProcess load({"stress-ng", "--cpu", std::to_string(cores), "--quiet"});
    PrivateJack jack(int(state.range(0)));
    if (!jack.ok) {
        state.SkipWithError("no private JACK server");
        return;
    }
    constexpr int Steps = 1000;
    constexpr int64_t StepNs = 60000000000LL / (109 * 16);  // tempo 109, Division 16
    std::vector<double> deviations;
    int late = 0, sent = 0, xruns = 0, spoiled = 0;
    for (auto _ : state) {
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            platform::HMIDIOUT out = nullptr;
            if (platform::midiOutOpen(&out, outputIdOf("JACK: probe:in"), 0, 0, platform::CALLBACK_WINDOW) !=
                platform::MMSYSERR_NOERROR) {
                state.SkipWithError("cannot open JACK: probe:in");
                return;
            }
            const size_t first = jack.probe.count();
            const int xrunsBefore = jack.probe.xruns();
            std::vector<bool> inGuard(Steps);
            std::vector<int64_t> dueNs(Steps);
            const int64_t start = monotonicNs() + 50000000;
            for (int i = 0; i < Steps; ++i) {
                const int64_t due = start + i * StepNs;
                dueNs[i] = due;
                const timespec at{time_t(due / 1000000000), long(due % 1000000000)};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
                }
                platform::midiOutShortMsgAt(out, 0x99 | uint32_t(i & 127) << 8 | uint32_t(i >> 7) << 16, due);
                inGuard[i] = monotonicNs() - due < GuardUs * 1000;
            }
            platform::midiOutClose(out);
            xruns = jack.probe.xruns() - xrunsBefore;
            late = sent = 0;
            std::vector<std::pair<double, double>> onSchedule;
            for (size_t e = first; e < jack.probe.count(); ++e) {
                const Probe::Event& event = jack.probe.event(e);
                if (event.status == 0xF8 || event.index >= uint32_t(Steps)) continue;
                ++sent;
                if (!inGuard[event.index]) {
                    ++late;
                    continue;
                }
                onSchedule.emplace_back(double(dueNs[event.index] - start) * SampleRate / 1e9,
                                        double(int32_t(event.frame - jack.probe.event(first).frame)));
            }
            deviations = distancesFromLine(onSchedule);
            if (xruns == 0) break;
            ++spoiled;
        }
    }
    state.counters["steps"] = sent;
    state.counters["later_than_guard_pct"] = sent ? 100.0 * late / sent : 0;
    state.counters["deviation_p50_frames"] = percentile(deviations, 0.5);
    state.counters["deviation_p99_frames"] = percentile(deviations, 0.99);
    state.counters["deviation_max_frames"] = percentile(deviations, 1.0);
    state.counters["xruns"] = xruns;
    state.counters["xrun_spoiled_runs"] = spoiled;
}
BENCHMARK(BM_JackPlacementUnderLoad)->Apply(onBothPeriods);

// The engine playing one pattern into a private server for ten seconds, a note on every
// `noteEvery`-th step, with MIDI clock or without; what the probe received, and the xruns.
struct EnginePlay {
    std::vector<Probe::Event> events;
    int xruns = 0;
    int spoiled = 0;  // earlier runs that xruns spoiled
    bool ok = true;
};

EnginePlay playIntoProbe(PrivateJack& jack, int noteEvery, bool clock)
{
    const std::string settings =
        (std::filesystem::temp_directory_path() / ("jack-bench-" + std::to_string(getpid()) + ".ini")).string();
    setenv("TARVENOLI_SETTINGS", settings.c_str(), 1);
    platform::writeSetting(platform::MidiSettingsKey, "Output", "JACK: probe:in");
    platform::writeSetting(platform::MidiSettingsKey, "Send MIDI Clock", clock ? "ON" : "OFF");
    std::unique_ptr<Document, void (*)(Document*)> document(allocateDocument(), freeDocument);
    InitDocument(*document);
    setKitKey(*document, 0, 36);
    for (int step = 0; step < StepsPerLine; step += noteEvery) setCellAt(*document, 0, 0, step, 100);
    const platform::WindowHandle frame = platform::registerWindowClass("Vamelko", [](uint32_t, uintptr_t, intptr_t) {});
    rvSetTiming(Tempo, Division);
    const size_t first = jack.probe.count();
    const int xrunsBefore = jack.probe.xruns();
    Document& d = *document;
    EnginePlay played;
    if (rvPlayBack(d.tables.patternStore, &d.tables.drumKit, Division, PLAY_PATTERN, &d.session.CurrentPattern, 10, 4,
                   d.session.stepTable, d.session.songPlayBuffer, 0) == 1) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            platform::dispatchPendingMessages();
            std::this_thread::sleep_for(5ms);
        }
        rvStopPlay();
        platform::dispatchPendingMessages();
    }
    played.xruns = jack.probe.xruns() - xrunsBefore;
    for (size_t e = first; e < jack.probe.count(); ++e) played.events.push_back(jack.probe.event(e));
    platform::unregisterWindowClass(frame);
    std::filesystem::remove(settings);
    return played;
}

// Spacing errors of the events with `status` against `idealFrames`.
std::vector<double> spacingErrors(const std::vector<Probe::Event>& events, uint8_t status, double idealFrames)
{
    std::vector<double> errors;
    const Probe::Event* previous = nullptr;
    for (const Probe::Event& event : events) {
        if ((event.status == 0xF8) != (status == 0xF8)) continue;
        if (previous) errors.push_back(std::abs(int32_t(event.frame - previous->frame) - idealFrames));
        previous = &event;
    }
    return errors;
}

// The benchmark's run on a private server of state.range(0) frames, made again while xruns spoil it.
EnginePlay playUntilClean(benchmark::State& state, int noteEvery, bool clock)
{
    PrivateJack jack(int(state.range(0)));
    EnginePlay played;
    if (!jack.ok) {
        state.SkipWithError("no private JACK server");
        played.ok = false;
        return played;
    }
    int spoiled = 0;
    for (auto _ : state) {
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            played = playIntoProbe(jack, noteEvery, clock);
            if (played.xruns == 0) break;
            ++spoiled;
        }
    }
    played.spoiled = spoiled;
    return played;
}

void reportSpacing(benchmark::State& state, const std::vector<double>& errors, const EnginePlay& played)
{
    state.counters["spacing_error_p50_frames"] = percentile(errors, 0.5);
    state.counters["spacing_error_p99_frames"] = percentile(errors, 0.99);
    state.counters["spacing_error_max_frames"] = percentile(errors, 1.0);
    state.counters["xruns"] = played.xruns;
    state.counters["xrun_spoiled_runs"] = played.spoiled;
}

// (c) A note on every step; the spacing of the note-ons against the ideal step length, in frames.
// The second argument 1 runs it while stress-ng keeps every core busy: the port's own process
// callback places the steps, so a busy machine must not move them.
void BM_JackEngineNoteSpacing(benchmark::State& state)
{
    std::optional<testing_support::ChildProcess> load;
    if (state.range(1) != 0)
        load.emplace(std::vector<std::string>{"stress-ng", "--cpu", std::to_string(std::thread::hardware_concurrency()),
                                              "--quiet"});
    const EnginePlay played = playUntilClean(state, 1, false);
    if (!played.ok) return;
    const std::vector<double> errors = spacingErrors(played.events, 0x90, 60.0 * SampleRate / (Tempo * Division));
    state.counters["notes"] = double(errors.size() + 1);
    reportSpacing(state, errors, played);
}
BENCHMARK(BM_JackEngineNoteSpacing)
    ->ArgsProduct({{256, 1024}, {0, 1}})
    ->ArgNames({"period", "loaded"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->ComputeStatistics("best", best);

// (d) MIDI clock with a note on every beat: 24 clock messages from one beat's note to the next
// (a tick and a note that coincide come tick first), and their spacing against a 24th of a beat.
void BM_JackEngineMidiClock(benchmark::State& state)
{
    const EnginePlay played = playUntilClean(state, Division, true);
    if (!played.ok) return;
    int beats = 0, beatsOf24 = 0, ticks = 0, ticksThisBeat = -1;
    for (const Probe::Event& event : played.events) {
        if (event.status == 0xF8) {
            ++ticks;
            if (ticksThisBeat >= 0) ++ticksThisBeat;
            continue;
        }
        if (ticksThisBeat >= 0) {
            ++beats;
            beatsOf24 += ticksThisBeat == int(ClocksPerBeat) ? 1 : 0;
        }
        ticksThisBeat = 0;
    }
    state.counters["clocks"] = ticks;
    state.counters["beats"] = beats;
    state.counters["beats_without_24_clocks"] = beats - beatsOf24;
    reportSpacing(state, spacingErrors(played.events, 0xF8, 60.0 * SampleRate / (Tempo * ClocksPerBeat)), played);
}
BENCHMARK(BM_JackEngineMidiClock)->Apply(onBothPeriods);

}  // namespace
