// The engine's timing and cost: how close steps come to start + N x StepPeriod on the real
// timer (idle and with every other core busy), what one step and one tick between steps cost,
// and how much of a core the timer thread takes while a pattern plays.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "document/document.h"
#include "engine/engine_callbacks.h"
#include "engine/engine_test_seam.h"
#include "engine/pelosyn.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"

namespace {

constexpr int Tempo = 350;
constexpr int Division = 16;
constexpr int Beats = 4;
constexpr int TimingSteps = 5000;

// A document whose every cell of every column is filled: 25 notes per step.
struct Session {
    Session()
    {
        const std::string file = (std::filesystem::temp_directory_path() / ("engine-bench-" + std::to_string(getpid()) + ".ini")).string();
        setenv("TARVENOLI_SETTINGS", file.c_str(), 1);
        platform::installTestMidiDevices(size_t(TimingSteps + 100) * 26);
        platform::writeSetting(platform::MidiSettingsKey, "Output", platform::TestRecorderName);
        document.reset(allocateDocument());
        InitDocument(*document);
        for (int line = 0; line < LinesPerPattern; ++line) {
            setKitKey(*document, line, uint16_t(35 + line));
            for (int step = 0; step < StepsPerLine; ++step)
                setCellAt(*document, 0, line, step, 100);
        }
        frame = platform::registerWindowClass("Vamelko", [](uint32_t, uintptr_t, intptr_t) {});
        rvSetTiming(Tempo, Division);
    }
    ~Session()
    {
        rvStopPlay();
        platform::dispatchPendingMessages();
        platform::unregisterWindowClass(frame);
        std::filesystem::remove(std::getenv("TARVENOLI_SETTINGS"));
    }
    int play()
    {
        Document& d = *document;
        return rvPlayBack(d.tables.patternStore, &d.tables.drumKit, Division, PLAY_PATTERN, &d.state.CurrentPattern, 10, Beats,
                          d.tables.stepTable, d.tables.songPlayBuffer, 0);
    }
    // Keeps the receiver's queue from filling, as the UI thread would.
    void pumpUntil(std::chrono::steady_clock::time_point end)
    {
        while (std::chrono::steady_clock::now() < end) {
            platform::dispatchPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::unique_ptr<Document, void (*)(Document*)> document{nullptr, freeDocument};
    platform::WindowHandle frame = platform::NoWindow;
};

// Keeps every other core spinning while it lives.
class BusyCores {
public:
    explicit BusyCores(bool on)
    {
        const unsigned others = on ? std::max(1u, std::thread::hardware_concurrency()) - 1 : 0;
        for (unsigned i = 0; i < others; ++i)
            threads_.emplace_back([this] {
                volatile uint64_t sink = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    sink = sink + 1;
            });
    }
    ~BusyCores()
    {
        stop_.store(true);
        for (auto& thread : threads_)
            thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Deviation (ms) of each step's All Notes Off from the first step's time + N x StepPeriod.
void stepTiming(benchmark::State& state, bool busy)
{
    for (auto _ : state) {
        Session session;
        BusyCores cores(busy);
        const uint32_t period = rvSetTiming(Tempo, Division);
        if (!session.play()) {
            state.SkipWithError("the recording device did not open");
            return;
        }
        // Until every step's messages are in (26 a step), or half as long again as they take.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(period * TimingSteps * 3 / 2);
        while (platform::recordedMidiMessageCount() < size_t(TimingSteps) * 26 && std::chrono::steady_clock::now() < limit)
            session.pumpUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
        rvStopPlay();
        std::vector<int64_t> stepTimes;
        const uint32_t cut = 0xB9 | 0x7B << 8;
        for (const auto& message : platform::recordedMidiMessages())
            if (message.message == cut)
                stepTimes.push_back(message.timeNs);
        if (stepTimes.size() < size_t(TimingSteps)) {
            state.SkipWithError(("only " + std::to_string(stepTimes.size()) + " steps were recorded").c_str());
            return;
        }
        stepTimes.resize(TimingSteps);
        std::vector<double> deviations;
        for (size_t n = 0; n < stepTimes.size(); ++n)
            deviations.push_back(double(stepTimes[n] - stepTimes[0] - int64_t(n) * period * 1'000'000) / 1e6);
        std::vector<double> absolute(deviations.size());
        std::transform(deviations.begin(), deviations.end(), absolute.begin(), [](double d) { return std::abs(d); });
        state.SetIterationTime(double(stepTimes.back() - stepTimes.front()) / 1e9);
        state.counters["p50_ms"] = percentile(absolute, 0.50);
        state.counters["p99_ms"] = percentile(absolute, 0.99);
        state.counters["p99.9_ms"] = percentile(absolute, 0.999);
        state.counters["worst_ms"] = *std::max_element(absolute.begin(), absolute.end());
        // Steps that came a tick late: each one moves every later step (the gate counts from
        // the time a step was played).
        int late = 0;
        for (size_t n = 1; n < stepTimes.size(); ++n)
            late += stepTimes[n] - stepTimes[n - 1] > int64_t(period) * 1'000'000 + 500'000;
        state.counters["late_steps"] = late;
        // Drift: the mean deviation of the last 500 steps against that of the first 500.
        auto mean = [](auto begin, auto end) { return std::accumulate(begin, end, 0.0) / double(end - begin); };
        state.counters["drift_ms"] = mean(deviations.end() - 500, deviations.end()) - mean(deviations.begin(), deviations.begin() + 500);
    }
}

void BM_StepTimingIdle(benchmark::State& state) { stepTiming(state, false); }
void BM_StepTimingBusy(benchmark::State& state) { stepTiming(state, true); }
BENCHMARK(BM_StepTimingIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StepTimingBusy)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

std::atomic<int64_t> benchClock{1'000'000'000'000};
int64_t readBenchClock() { return benchClock.load(std::memory_order_relaxed); }
// One step period in ns, rounded up so that each advance of the clock reaches the next step.
constexpr int64_t StepNs = 60'000'000'000 / (Tempo * Division) + 1;

// One step on the recording device: All Notes Off, 25 note-ons and two posts.
void BM_OneStep(benchmark::State& state)
{
    Session session;
    engine::setManualTimer(true);
    engine::setEngineClock(readBenchClock);
    rvSetTiming(Tempo, Division);
    session.play();
    int64_t steps = 0;
    for (auto _ : state) {
        benchClock.fetch_add(StepNs, std::memory_order_relaxed);
        TimerFunc(0, 0, 0, 0, 0);
        if (++steps % 4096 == 0) {
            state.PauseTiming();
            platform::clearRecordedMidiMessages();
            platform::dispatchPendingMessages();
            state.ResumeTiming();
        }
    }
    rvStopPlay();
    engine::setManualTimer(false);
    engine::setEngineClock(nullptr);
}
BENCHMARK(BM_OneStep)->Unit(benchmark::kMicrosecond);

// A tick between two steps: one clock reading and one comparison.
void BM_TickBetweenSteps(benchmark::State& state)
{
    Session session;
    engine::setManualTimer(true);
    engine::setEngineClock(readBenchClock);
    session.play();
    TimerFunc(0, 0, 0, 0, 0);
    for (auto _ : state)
        TimerFunc(0, 0, 0, 0, 0);
    rvStopPlay();
    engine::setManualTimer(false);
    engine::setEngineClock(nullptr);
}
BENCHMARK(BM_TickBetweenSteps)->Unit(benchmark::kNanosecond);

// CPU of every thread but this one (which only pumps) while a pattern plays: the timer
// thread's share of one core.
void BM_TimerThreadCpu(benchmark::State& state)
{
    for (auto _ : state) {
        Session session;
        rvSetTiming(Tempo, Division);
        session.play();
        auto seconds = [](int who) {
            rusage usage{};
            getrusage(who, &usage);
            return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        auto cpuNow = [&] { return seconds(RUSAGE_SELF) - seconds(RUSAGE_THREAD); };
        const double cpuStart = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        session.pumpUntil(start + std::chrono::seconds(5));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuNow() - cpuStart;
        rvStopPlay();
        state.SetIterationTime(wall);
        state.counters["core_percent"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_TimerThreadCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
