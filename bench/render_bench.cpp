// rvtool render of a dense song, as a script runs it: the whole process, its wall time and its
// peak memory. The song has 300 measures of 16 steps with 8 lines sounding on every step.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/work_file.h"

extern char** environ;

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

// Runs the built rvtool to its end; its exit status, and its peak resident memory in kB.
int runRvtool(const std::vector<std::string>& args, long& maxRssKb)
{
    std::vector<char*> argv{const_cast<char*>(RVTOOL_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    rusage usage{};
    if (posix_spawn(&pid, RVTOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    maxRssKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    std::vector<double> runs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        long rssKb = 0;
        if (runRvtool({"render", "--quiet", song, out}, rssKb) != 0) state.SkipWithError("rvtool render failed");
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peakKb = std::max(peakKb, rssKb);
    }
    std::sort(runs.begin(), runs.end());
    state.counters["min_s"] = runs.front();
    state.counters["median_s"] = runs[runs.size() / 2];
    state.counters["peak_rss_MB"] = double(peakKb) / 1024;
    state.counters["sound_MB"] = double(std::filesystem::file_size(out)) / 1e6;
    std::filesystem::remove(out);
    if (!std::getenv("RENDER_BENCH_KEEP")) std::filesystem::remove(song);
}
BENCHMARK(BM_RvtoolRenderDenseSong)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
