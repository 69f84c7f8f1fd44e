// The engine's timing and cost: the steps' due times against the exact schedule, how late the
// real timer sends them (idle and with every other core busy, one run with a stall), what one
// step and one wake-up with nothing due cost, and how much of a core the timer thread takes
// while a pattern plays, beside a bare deadline timer waking as often; the step and the timer
// thread also with groove.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <queue>
#include <thread>
#include <vector>

#include "document/document.h"
#include "document/groove_edit.h"
#include "document/playback.h"
#include "document/song_operations.h"
#include "engine/engine_callbacks.h"
#include "engine/engine_test_seam.h"
#include "engine/offline_clock.h"
#include "engine/pelosyn.h"
#include "platform/midi_backend.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "platform/timer_services.h"
#include "platform/window_messages.h"

namespace {

constexpr int Tempo = 350;
constexpr int Division = 16;
constexpr int Beats = 4;
constexpr int TimingSteps = 5000;  // the room the recorder keeps

// What groove a benchmark plays: none; a swing alone; a usual one (a light swing and humanize, a
// laid-back snare and a pushed hi-hat, a few doubled hits); or the most a step can have (every
// cell of the 25 lines with 4 hits and a probability, swing, the widest humanize and line offsets).
enum class Groove { None, Swing, Usual, Full };

// A document whose every cell of every column is filled: 25 notes per step.
struct Session {
    Session()
    {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("engine-bench-" + std::to_string(getpid()) + ".ini")).string();
        setenv("TARVENOLI_SETTINGS", file.c_str(), 1);
        platform::installTestMidiDevices(size_t(TimingSteps + 100) * 26);
        platform::writeSetting(platform::MidiSettingsKey, "Output", platform::TestRecorderName);
        document.reset(allocateDocument());
        InitDocument(*document);
        for (int line = 0; line < LinesPerPattern; ++line) {
            setKitKey(*document, line, uint16_t(35 + line));
            for (int step = 0; step < StepsPerLine; ++step) setCellAt(*document, 0, line, step, 100);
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
    void setGroove(Groove groove)
    {
        Document& d = *document;
        if (groove == Groove::Swing) {
            setPatternSwing(d, 0, 580);
        } else if (groove == Groove::Usual) {
            setPatternSwing(d, 0, 580);
            setHumanizeTime(d, 0, 4);
            setHumanizeVelocity(d, 0, 10);
            setLineOffset(d, 0, 3, 8);
            setLineOffset(d, 0, 7, -5);
            for (int step = 3; step < StepsPerLine; step += 16) setCellRatchet(d, 0, 7, step, 2);
        } else if (groove == Groove::Full) {
            setPatternSwing(d, 0, 660);
            setHumanizeTime(d, 0, engine::MaxHumanizeTimeMs);
            setHumanizeVelocity(d, 0, engine::MaxHumanizeVelocity);
            for (int line = 0; line < LinesPerPattern; ++line) {
                setLineOffset(d, 0, line, line * 40 / (LinesPerPattern - 1) - 20);
                for (int step = 0; step < StepsPerLine; ++step) {
                    setCellRatchet(d, 0, line, step, 4);
                    setCellProbability(d, 0, line, step, 99);
                }
            }
        }
    }
    int play()
    {
        Document& d = *document;
        rvSetGroove(&d.tables.groove);
        return rvPlayBack(d.tables.patternStore, &d.tables.drumKit, Division, PLAY_PATTERN, &d.session.CurrentPattern,
                          10, Beats, d.session.stepTable, d.session.songPlayBuffer, 0);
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
                while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
            });
    }
    ~BusyCores()
    {
        stop_.store(true);
        for (auto& thread : threads_) thread.join();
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

constexpr uint32_t Cut = 0xB9 | 0x7B << 8;  // a step's All Notes Off on channel 10

// The exact due time of step n from the run's start, in ns.
double idealOffsetNs(int64_t n, int tempo, int division) { return double(n) * 60e9 / double(tempo * division); }

// Runs of the real timer at tempo 109, Division 16: each step's send time against its due time
// (p50, p99, max, drift), and its due time against the ideal schedule. The third of the five
// repetitions stalls the timer thread for three periods at step 250: the steps after the stall
// must keep their place (their lateness is reported apart).
void stepTiming(benchmark::State& state, bool busy)
{
    constexpr int TimingTempo = 109;
    constexpr int Steps = 500;
    constexpr int StallStep = 250;
    static int repetition = 0;
    const bool stall = repetition++ % 5 == 2;
    for (auto _ : state) {
        Session session;
        BusyCores cores(busy);
        rvSetTiming(TimingTempo, Division);
        const auto periodNs = int64_t(idealOffsetNs(1, TimingTempo, Division));
        if (stall) platform::stallTestRecorderAt(size_t(StallStep) * 26, 3 * periodNs);
        if (!session.play()) {
            state.SkipWithError("the recording device did not open");
            return;
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::nanoseconds(periodNs * Steps * 3 / 2);
        while (platform::recordedMidiMessageCount() < size_t(Steps) * 26 && std::chrono::steady_clock::now() < limit)
            session.pumpUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
        rvStopPlay();
        std::vector<platform::RecordedMidiMessage> steps;
        for (const auto& message : platform::recordedMidiMessages())
            if (message.message == Cut) steps.push_back(message);
        if (steps.size() < size_t(Steps) / 2) {
            state.SkipWithError(("only " + std::to_string(steps.size()) + " steps were recorded").c_str());
            return;
        }
        const int64_t origin = steps.front().dueNs;
        std::vector<double> lateness, afterStall;
        double worstDueNs = 0;
        int lastStep = 0;
        for (const auto& step : steps) {
            const int64_t offset = step.dueNs - origin;
            const int n = int(std::llround(double(offset) / idealOffsetNs(1, TimingTempo, Division)));
            lastStep = n;
            worstDueNs = std::max(worstDueNs, std::abs(double(offset) - idealOffsetNs(n, TimingTempo, Division)));
            const double late = double(step.timeNs - step.dueNs) / 1e3;
            lateness.push_back(late);
            if (n > StallStep + 5) afterStall.push_back(late);
        }
        state.SetIterationTime(double(steps.back().dueNs - origin) / 1e9);
        state.counters["stall"] = stall;
        state.counters["p50_us"] = percentile(lateness, 0.50);
        state.counters["p99_us"] = percentile(lateness, 0.99);
        state.counters["max_us"] = *std::max_element(lateness.begin(), lateness.end());
        state.counters["p99_after_stall_us"] = percentile(afterStall, 0.99);
        auto mean = [](auto begin, auto end) { return std::accumulate(begin, end, 0.0) / double(end - begin); };
        state.counters["drift_us"] =
            mean(lateness.end() - 100, lateness.end()) - mean(lateness.begin(), lateness.begin() + 100);
        state.counters["due_vs_ideal_max_ns"] = worstDueNs;
        state.counters["skipped_steps"] = double(lastStep + 1 - int(steps.size()));
    }
}

void BM_StepTimingIdle(benchmark::State& state) { stepTiming(state, false); }
void BM_StepTimingBusy(benchmark::State& state) { stepTiming(state, true); }
BENCHMARK(BM_StepTimingIdle)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StepTimingBusy)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kSecond);

std::atomic<int64_t> benchClock{1'000'000'000'000};
int64_t readBenchClock() { return benchClock.load(std::memory_order_relaxed); }
// One step period in ns, rounded up so that each advance of the clock reaches the next step.
constexpr int64_t StepNs = 60'000'000'000 / (Tempo * Division) + 1;

// The due times of 5,000 steps at tempo 109, Division 16 on the injected clock, each tick up to
// 0.9 period late: against the ideal schedule, and the run's length against
// 60000 x 5000 / (109 x 16) ms.
void BM_ScheduleExact(benchmark::State& state)
{
    constexpr int ExactTempo = 109;
    constexpr int Steps = 5000;
    for (auto _ : state) {
        Session session;
        engine::setManualTimer(true);
        engine::setEngineClock(readBenchClock);
        rvSetTiming(ExactTempo, Division);
        const int64_t origin = benchClock.load();
        session.play();
        uint32_t jitter = 1;
        double worstNs = 0;
        int64_t lastDue = origin;
        for (int n = 0; n <= Steps; ++n) {
            jitter = jitter * 1103515245u + 12345u;  // 0 to 0.9 period late, reproducibly
            const double ideal = double(origin) + idealOffsetNs(n, ExactTempo, Division);
            // The first tick starts the run at the origin.
            const double late =
                n == 0 ? 0.0 : double(jitter % 1000) / 1000.0 * 0.9 * idealOffsetNs(1, ExactTempo, Division);
            benchClock.store(int64_t(std::ceil(ideal)) + int64_t(late));
            TimerFunc(0, 0, 0, 0, 0);
            for (const auto& message : platform::recordedMidiMessages())
                if (message.message == Cut) {
                    worstNs = std::max(worstNs, std::abs(double(message.dueNs) - ideal));
                    lastDue = message.dueNs;
                }
            platform::clearRecordedMidiMessages();
            if (n % 256 == 0) platform::dispatchPendingMessages();
        }
        rvStopPlay();
        engine::setManualTimer(false);
        engine::setEngineClock(nullptr);
        state.counters["due_vs_ideal_max_ns"] = worstNs;
        state.counters["length_error_ms"] = double(lastDue - origin) / 1e6 - 60000.0 * Steps / (ExactTempo * Division);
    }
}
BENCHMARK(BM_ScheduleExact)->Iterations(1)->Unit(benchmark::kMillisecond);

// One step on the recording device: All Notes Off, 25 note-ons and two posts; with the full
// groove up to 100 hits, each at its own time (all due by the next step are sent).
void BM_OneStep(benchmark::State& state)
{
    Session session;
    session.setGroove(Groove(state.range(0)));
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
BENCHMARK(BM_OneStep)->ArgName("groove")->Arg(int(Groove::None))->Arg(int(Groove::Full))->Unit(benchmark::kMicrosecond);

// The step function alone: a render of 300 measures of the filled pattern to a target that takes
// each event and does nothing, per step.
class DiscardingTarget final : public engine::OfflineTarget {
public:
    bool event(uint64_t, uint32_t) override
    {
        ++events;
        return true;
    }
    uint64_t events = 0;
};

void BM_StepFunction(benchmark::State& state)
{
    Session session;
    session.setGroove(Groove(state.range(0)));
    Document& d = *session.document;
    d.values.Tempo = Tempo;
    d.values.Division = Division;
    d.values.BeatsPerMeasure = Beats;
    std::fill(std::begin(d.tables.songVector), std::end(d.tables.songVector), 1);
    fillSongPlayBuffer(d);
    const engine::OfflineSong song = offlineSong(d);
    const double steps = double(SongEntries) * Division * Beats;
    DiscardingTarget target;
    for (auto _ : state) engine::playSongOffline(song, 48000, target);
    state.counters["step"] = benchmark::Counter(steps * double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["events_per_step"] = double(target.events) / double(state.iterations()) / steps;
}
BENCHMARK(BM_StepFunction)
    ->ArgName("groove")
    ->DenseRange(int(Groove::None), int(Groove::Full))
    ->Unit(benchmark::kMillisecond);

// The floor of a step with the full groove: a bare loop that makes the same 100 hits a step (25
// lines of 4, each at its swung ratchet place plus a hashed offset within the widest humanize and
// line offset) and hands them on in time order through a plain binary heap, doing nothing else.
void BM_FullGrooveStepFloor(benchmark::State& state)
{
    constexpr int64_t StepFrames = 48000LL * 60 / (Tempo * Division);
    constexpr int64_t LeadFrames = 48 * 40;  // 40 ms
    const int64_t steps = int64_t(SongEntries) * Division * Beats;
    using Hit = std::pair<int64_t, uint32_t>;
    std::vector<Hit> storage;
    storage.reserve(4096);
    std::priority_queue<Hit, std::vector<Hit>, std::greater<>> pending(std::greater<>(), std::move(storage));
    uint64_t sink = 0;
    for (auto _ : state) {
        for (int64_t step = 0; step < steps; ++step) {
            const int64_t start = step * StepFrames;
            for (uint32_t line = 0; line < 25; ++line) {
                uint64_t x = uint64_t(step) << 8 ^ line;
                x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
                x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
                const int64_t offset = int64_t(x % 1921) - 960;  // +-20 ms at 48 kHz
                const int64_t swing = step % 2 == 1 ? StepFrames / 2 : 0;
                for (int64_t hit = 0; hit < 4; ++hit)
                    pending.emplace(std::max<int64_t>(0, start + swing + hit * (StepFrames - swing) / 4 + offset),
                                    line);
            }
            while (!pending.empty() && pending.top().first < start + StepFrames - LeadFrames) {
                sink += pending.top().second;
                pending.pop();
            }
        }
        while (!pending.empty()) pending.pop();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["step"] = benchmark::Counter(double(steps) * double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullGrooveStepFloor)->Unit(benchmark::kMillisecond);

// A call of the timer callback with nothing due: the schedule's next due time is computed.
void BM_TickBetweenSteps(benchmark::State& state)
{
    Session session;
    engine::setManualTimer(true);
    engine::setEngineClock(readBenchClock);
    session.play();
    TimerFunc(0, 0, 0, 0, 0);
    for (auto _ : state) TimerFunc(0, 0, 0, 0, 0);
    rvStopPlay();
    engine::setManualTimer(false);
    engine::setEngineClock(nullptr);
}
BENCHMARK(BM_TickBetweenSteps)->Unit(benchmark::kNanosecond);

// CPU of every thread but this one, which only pumps: with one timer running, that timer's thread.
double otherThreadsCpuSeconds()
{
    auto seconds = [](int who) {
        rusage usage{};
        getrusage(who, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    return seconds(RUSAGE_SELF) - seconds(RUSAGE_THREAD);
}

// The timer thread's share of one core over 5 s of pumping, as a percentage.
template <typename Run>
double timerCorePercent(Session& session, benchmark::State& state, Run&& whileRunning)
{
    const double cpuStart = otherThreadsCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    whileRunning();
    session.pumpUntil(start + std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    return 100.0 * (otherThreadsCpuSeconds() - cpuStart) / wall;
}

// CPU of the timer thread while a pattern plays at a tempo, without or with groove, on an output
// that sends at once (as ALSA) or one that places messages in time with the built-in
// synthesizer's latency. It sleeps until each step or hit is due (for the second output, until
// the latency before it), so the cost follows the steps and hits, not a fixed tick.
void BM_TimerThreadCpu(benchmark::State& state)
{
    for (auto _ : state) {
        Session session;
        session.setGroove(Groove(state.range(1)));
        platform::setTestRecorderLatency(state.range(2) ? platform::midi::SynthesizerLatencyMicroseconds : 0);
        rvSetTiming(uint32_t(state.range(0)), Division);
        const double percent = timerCorePercent(session, state, [&] { session.play(); });
        rvStopPlay();
        state.counters["core_percent"] = percent;
    }
}
BENCHMARK(BM_TimerThreadCpu)
    ->ArgNames({"tempo", "groove", "placing"})
    ->ArgsProduct({{8, 120, 350}, benchmark::CreateDenseRange(int(Groove::None), int(Groove::Full), 1), {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The same wake-ups with nothing done at them: a deadline timer whose callback only names the
// next step's due time. What the system charges for sleeping and waking alone; the difference
// to BM_TimerThreadCpu at the same tempo is the engine's own cost.
struct BareSteps {
    int64_t origin = 0;
    int64_t periodNs = 0;
    int64_t next = 0;
};

int64_t nextBareStep(uint32_t, uintptr_t user)
{
    auto& steps = *reinterpret_cast<BareSteps*>(user);
    return steps.origin + ++steps.next * steps.periodNs;
}

void BM_BareDeadlineTimerCpu(benchmark::State& state)
{
    for (auto _ : state) {
        Session session;
        // wakes_per_step 100: as often as the full groove's hits come, each at its own time.
        BareSteps steps{platform::monotonicNanoseconds(),
                        int64_t(idealOffsetNs(1, int(state.range(0)), Division)) / state.range(1)};
        uint32_t timer = 0;
        state.counters["core_percent"] = timerCorePercent(
            session, state, [&] { timer = platform::timeSetDeadlineEvent(nextBareStep, uintptr_t(&steps)); });
        platform::timeKillEvent(timer);
    }
}
BENCHMARK(BM_BareDeadlineTimerCpu)
    ->ArgNames({"tempo", "wakes_per_step"})
    ->Args({8, 1})
    ->Args({120, 1})
    ->Args({350, 1})
    ->Args({120, 100})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
