// The program's screen work: repainting a full pattern window (unchanged, after every cell
// changed, after the layout changed), moving the play cursor one step, and start-up up to the
// first painted pattern window (offscreen, no splash).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBackingStore>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "platform/huge_pages.h"
#include "platform/settings_store.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/startup.h"

namespace {

// One application for the whole run, with its own settings file that names an output device
// (so start-up shows no device dialog).
QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_shell_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);  // an X server may be chosen instead
        setenv("TARVENOLI_NO_SPLASH", "1", 1);
        static const std::string settings =
            (std::filesystem::temp_directory_path() / ("shell_bench_" + std::to_string(getpid()) + ".ini")).string();
        setenv("TARVENOLI_SETTINGS", settings.c_str(), 1);
        platform::writeSetting(platform::MidiSettingsKey, "Output", "none");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Every cell of pattern 1 filled, each with the Loudness value `shift` places on from its
// neighbour's: a new shift changes the colour of every cell.
void fillPattern(int shift)
{
    Document& d = theDocument();
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step)
            setCellAt(d, 0, line, step, uint8_t(LoudnessValues[(line + step + shift) % 6]));
}

// Pattern 1 at 1920 x 1080 with Division 16 and 4 beats, every cell filled.
PatternWindow* fullPatternWindow()
{
    application();
    if (!theFrame()) startProgram("");
    Document& d = theDocument();
    d.values.Division = 16;
    d.values.BeatsPerMeasure = 4;
    fillPattern(0);
    PatternWindow* window = patternContentOf(1);
    // Start-up maximises the frame to the screen; here it is made larger than the window.
    theFrame()->showNormal();
    theFrame()->resize(2200, 1400);
    QMdiSubWindow* frame = window->subWindow();
    frame->showNormal();
    const QSize margins = frame->size() - window->size();
    frame->resize(QSize(1920, 1080) + margins);
    QCoreApplication::processEvents();
    return window;
}

PatternWindow* fullPatternWindowFor(benchmark::State& state)
{
    PatternWindow* window = fullPatternWindow();
    if (window->size() != QSize(1920, 1080)) state.SkipWithError("the window is not 1920 x 1080");
    return window;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Times the window's paint events (wall clock): everything between the step's start and the
// paint is the toolkit's preparing of the backing store (under an X server, waiting until the
// server has read the last strips put), everything after it putting the strips on the screen.
class PaintClock : public QObject {
public:
    double entered = 0;
    double left = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || inside_) return false;
        inside_ = true;
        entered = wallSeconds();
        QCoreApplication::sendEvent(watched, event);
        left = wallSeconds();
        inside_ = false;
        return true;
    }

private:
    bool inside_ = false;
};

// The 50th and 99th percentile and the largest of a set of durations, in microseconds.
void reportSpread(benchmark::State& state, const std::string& name, std::vector<double> seconds)
{
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    state.counters[name + "_p50_us"] = seconds[seconds.size() / 2] * 1e6;
    state.counters[name + "_p99_us"] = seconds[seconds.size() * 99 / 100] * 1e6;
    state.counters[name + "_max_us"] = seconds.back() * 1e6;
}

// One step of the playing band: the move, the paint of the two strips it asks for and, under
// an X server, putting them on the screen. The time is the UI thread's CPU time ("cpu": what
// the program spends, preemption of the thread excluded but not a descheduled virtual CPU);
// "wall" is the step's elapsed time, split into "prepare" (the toolkit readying the backing
// store: under an X server a round trip that waits for the server to have read the last strips),
// "paint" (drawing the strips) and "flush" (handing them to the server, not waiting for it).
// Runs at the pixel ratio of QT_SCALE_FACTOR, and under an X server with QT_QPA_PLATFORM=xcb.
// The argument is the time between steps: 0 back to back, 11 ms as at tempo 350 with Division 16,
// where the server has long shown one step's strips when the next comes.
void BM_MovePlayCursorOneStep(benchmark::State& state)
{
    const auto apart = std::chrono::milliseconds(state.range(0));
    PatternWindow* window = fullPatternWindowFor(state);
    // Once round the pattern first: the first paint after the window's set-up paints it whole.
    for (int warmUp = 0; warmUp < 64; ++warmUp) {
        MovePlayCursor(warmUp, 0);
        QCoreApplication::processEvents();
    }
    PaintClock paints;
    window->installEventFilter(&paints);
    int step = 0;
    std::vector<double> cpu, wall, prepare, paint, flush;
    for (std::vector<double>* times : {&cpu, &wall, &prepare, &paint, &flush})
        times->reserve(size_t(state.max_iterations));
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (apart.count() > 0) {
            next += apart;
            std::this_thread::sleep_until(next);
            QCoreApplication::processEvents();
        }
        const double startCpu = threadSeconds();
        const double start = wallSeconds();
        paints.entered = paints.left = 0;
        MovePlayCursor(step, 0);
        const double end = wallSeconds();
        QCoreApplication::processEvents();
        const double took = threadSeconds() - startCpu;
        state.SetIterationTime(took);
        cpu.push_back(took);
        wall.push_back(end - start);
        if (paints.entered > 0) {
            prepare.push_back(paints.entered - start);
            paint.push_back(paints.left - paints.entered);
            flush.push_back(end - paints.left);
        }
        step = (step + 1) % 64;
    }
    window->removeEventFilter(&paints);
    ErasePlayCursor();
    if (paint.size() != cpu.size()) state.SkipWithError("a step did not paint at once");
    reportSpread(state, "cpu", cpu);
    reportSpread(state, "wall", wall);
    reportSpread(state, "prepare", prepare);
    reportSpread(state, "paint", paint);
    reportSpread(state, "flush", flush);
    state.counters["ratio"] = window->devicePixelRatioF();
    benchmark::DoNotOptimize(window->cursorX());
}
BENCHMARK(BM_MovePlayCursorOneStep)
    ->ArgName("apart_ms")
    ->Arg(0)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovePlayCursorOneStep)
    ->ArgName("apart_ms")
    ->Arg(11)
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The floor under a step: the same two strips' pixels written into memory laid out as the
// backing store (huge pages asked for, as the painter asks for them), with no toolkit and no
// drawing, at the same spacing. What memory alone costs once the caches have gone cold.
void BM_BareStripsWrite(benchmark::State& state)
{
    const auto apart = std::chrono::milliseconds(state.range(0));
    PatternWindow* window = fullPatternWindowFor(state);
    const qreal ratio = window->devicePixelRatioF();
    QWidget* top = window->window();
    const QPoint at = window->mapTo(top, QPoint());
    const int stride = qRound(top->width() * ratio);
    const int rows = qRound(top->height() * ratio);
    std::vector<uint32_t> memory(size_t(stride) * size_t(rows) + (size_t(2) << 20) / sizeof(uint32_t));
    platform::preferHugePages(memory.data(), memory.size() * sizeof(uint32_t));
    auto strip = [&](int step) {
        const QRect band = window->playBandRect(step).translated(at);
        return QRect(qRound(band.left() * ratio), qRound(band.top() * ratio), qRound(band.width() * ratio),
                     qRound(band.height() * ratio));
    };
    const std::vector<uint32_t> source(size_t(stride), 0xff336699u);
    std::vector<double> cpu;
    cpu.reserve(size_t(state.max_iterations));
    int step = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (apart.count() > 0) {
            next += apart;
            std::this_thread::sleep_until(next);
        }
        const double start = threadSeconds();
        for (const QRect& rect : {strip(step), strip((step + 1) % 64)})
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                std::memcpy(&memory[size_t(y) * size_t(stride) + size_t(rect.left())], source.data(),
                            size_t(rect.width()) * sizeof(uint32_t));
        const double took = threadSeconds() - start;
        benchmark::ClobberMemory();
        state.SetIterationTime(took);
        cpu.push_back(took);
        step = (step + 1) % 64;
    }
    reportSpread(state, "cpu", cpu);
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_BareStripsWrite)
    ->ArgName("apart_ms")
    ->Arg(0)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareStripsWrite)
    ->ArgName("apart_ms")
    ->Arg(11)
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

QPoint cellCentre(const QRect& cell) { return cell.center(); }

// After the run: every cell in the backing store, as the screen gets it, shows the colour of its
// current velocity (a repaint that left a stale cell would measure less work than the user needs)
// at the point `probe` picks in it.
void checkShownCells(benchmark::State& state, PatternWindow* window, QPoint (*probe)(const QRect&) = cellCentre)
{
    const Document& d = theDocument();
    QWidget* top = window->window();
    QPaintDevice* device = top->backingStore()->paintDevice();
    if (!device || device->devType() != QInternal::Image) {
        state.SkipWithError("the backing store is not an image");
        return;
    }
    const QImage& shown = *static_cast<QImage*>(device);
    const qreal ratio = top->devicePixelRatioF();
    const QPoint at = window->mapTo(top, QPoint());
    const bool dark = isDarkColour(window->palette().color(QPalette::Button).rgb());
    const GridGeometry g = window->ComputeGridGeometry();
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < d.values.Division * d.values.BeatsPerMeasure; ++step)
            if (shown.pixelColor((QPointF(probe(g.cellRect(line, step, d.values.Division)) + at) * ratio).toPoint()) !=
                velocityColor(cellAt(d, 0, line, step), dark)) {
                state.SkipWithError("a cell shows a stale colour");
                return;
            }
}

// Repainting what is already shown (an expose, a window moved over it).
void BM_RepaintFullPatternWindow(benchmark::State& state)
{
    PatternWindow* window = fullPatternWindowFor(state);
    for (auto _ : state) window->repaint();
    checkShownCells(state, window);
}
BENCHMARK(BM_RepaintFullPatternWindow)->Unit(benchmark::kMillisecond);

// Every cell of pattern 1 with groove: probability 50 %, a ratchet of 3 and a loop condition,
// or none again.
void setGrooveOfEveryCell(bool on)
{
    engine::GrooveBlock& groove = theDocument().tables.groove;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) {
            const int index = engine::grooveCellIndex(0, line, step);
            groove.missingChance[index] = on ? 50 : 0;
            groove.repeat[index] = on ? engine::packRepeat(3, 2, 4) : 0;
        }
}

// Repainting what is shown when every cell shows its probability, ratchet and condition.
void BM_RepaintFullPatternWindowWithGroove(benchmark::State& state)
{
    PatternWindow* window = fullPatternWindowFor(state);
    setGrooveOfEveryCell(true);
    for (auto _ : state) window->repaint();
    // The lower part of each cell, left of its middle tick, keeps its velocity's colour.
    checkShownCells(state, window,
                    [](const QRect& cell) { return QPoint(cell.left() + cell.width() / 3, cell.bottom() - 3); });
    setGrooveOfEveryCell(false);
}
BENCHMARK(BM_RepaintFullPatternWindowWithGroove)->Unit(benchmark::kMillisecond);

// Repainting after every cell changed its colour (an import, a clear, a kit conversion).
void BM_RepaintAfterEveryCellChanged(benchmark::State& state)
{
    PatternWindow* window = fullPatternWindowFor(state);
    int shift = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fillPattern(++shift);
        state.ResumeTiming();
        window->repaint();
    }
    checkShownCells(state, window);
    fillPattern(0);
}
BENCHMARK(BM_RepaintAfterEveryCellChanged)->Unit(benchmark::kMillisecond);

// Repainting after the layout changed: Division 16 and 15 in turn, so the grid and every cell
// are drawn again.
void BM_RepaintAfterDivisionChange(benchmark::State& state)
{
    PatternWindow* window = fullPatternWindowFor(state);
    Document& d = theDocument();
    for (auto _ : state) {
        d.values.Division = d.values.Division == 16 ? 15 : 16;
        window->repaint();
    }
    checkShownCells(state, window);
    d.values.Division = 16;
}
BENCHMARK(BM_RepaintAfterDivisionChange)->Unit(benchmark::kMillisecond);

// Counts the first paint of pattern window 1.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted |= event->type() == QEvent::Paint;
        return false;
    }
};

void BM_StartUpToFirstPaint(benchmark::State& state)
{
    application();
    if (theFrame()) shutDownProgram();
    for (auto _ : state) {
        startProgram("");
        FirstPaint first;
        patternContentOf(1)->installEventFilter(&first);
        while (!first.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        patternContentOf(1)->removeEventFilter(&first);
        state.PauseTiming();
        shutDownProgram();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToFirstPaint)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
