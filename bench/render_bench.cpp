// rvtool render of a dense song, as a script runs it: the whole process, its wall time and its
// peak memory. The song has 300 measures of 16 steps with 8 lines sounding on every step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/rvtool_process.h"
#include "document/document.h"
#include "document/work_file.h"

namespace {

constexpr int DenseMeasures = 300;
constexpr int DenseLines = 8;
constexpr int DenseDivision = 4;

std::string benchPath(const std::string& name) { return (std::filesystem::temp_directory_path() / name).string(); }

// Every pattern in use, each with its first 8 lines (bass drum, snare, hi-hats, cymbals, toms,
// clap) filled on all 16 steps; the song runs
// through them three times.
std::string writeDenseSong()
{
    const std::string path = benchPath("render_bench_dense.rvx");
    std::unique_ptr<Document, void (*)(Document*)> document(allocateDocument(), freeDocument);
    Document& d = *document;
    InitDocument(d);
    d.values.Division = DenseDivision;
    d.values.BeatsPerMeasure = 4;
    setPatternsInUse(d, MaxPatterns);
    constexpr uint16_t Keys[DenseLines] = {36, 38, 42, 46, 49, 51, 45, 39};
    for (int line = 0; line < DenseLines; ++line) setKitKey(d, line, Keys[line]);
    for (int pattern = 0; pattern < MaxPatterns; ++pattern)
        for (int line = 0; line < DenseLines; ++line)
            for (int step = 0; step < DenseDivision * 4; ++step)
                setCellAt(d, pattern, line, step, uint8_t(64 + (line * 7 + step * 3) % 64));
    for (int measure = 0; measure < DenseMeasures; ++measure)
        d.tables.songVector[measure] = uint8_t(measure % MaxPatterns + 1);
    return SaveWorkFile(d, path) ? std::string() : path;
}

void BM_RvtoolRenderDenseSong(benchmark::State& state)
{
    const std::string song = writeDenseSong();
    if (song.empty()) {
        state.SkipWithError("cannot write the dense song");
        return;
    }
    const std::string out = benchPath("render_bench_dense.wav");
    long peakKb = 0;
    std::vector<double> runs, cpu;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rusage usage{};
        if (bench::runRvtool({"render", "--quiet", song, out}, &usage) != 0)
            state.SkipWithError("rvtool render failed");
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peakKb = std::max(peakKb, usage.ru_maxrss);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        cpu.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
    }
    std::sort(runs.begin(), runs.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["min_s"] = runs.front();
    state.counters["median_s"] = runs[runs.size() / 2];
    // What the render costs in processor time, over all the synthesizer's threads.
    state.counters["median_cpu_s"] = cpu[cpu.size() / 2];
    state.counters["peak_rss_MB"] = double(peakKb) / 1024;
    state.counters["sound_MB"] = double(std::filesystem::file_size(out)) / 1e6;
    std::filesystem::remove(out);
    if (!std::getenv("RENDER_BENCH_KEEP")) std::filesystem::remove(song);
}
BENCHMARK(BM_RvtoolRenderDenseSong)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
