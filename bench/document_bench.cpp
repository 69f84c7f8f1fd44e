// Loading and saving a full document, and rescaling every pattern.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "document/document.h"
#include "document/pattern_operations.h"
#include "document/work_file.h"

namespace {

// Times saving, encoding, loading and rescaling on a document filled to its limits, so the figures
// show the largest workload. Each benchmark builds its own document through fullDocument() before
// the timed loop, and the smart pointer hands it back to freeDocument() at the end. The save and
// load runs go through a real file in the temporary directory, which they measure for throughput
// and then remove.
struct DocumentDeleter {
    void operator()(Document* d) const { freeDocument(d); }
};
using DocumentPtr = std::unique_ptr<Document, DocumentDeleter>;

// 100 patterns with every one of the 160000 cells filled, titled, and a 300-measure song.
DocumentPtr fullDocument()
{
    DocumentPtr d(allocateDocument());
    for (int record = 0; record < KitRecords; ++record) setKitKey(*d, record, uint16_t(FirstTableKey + record % 25));
    InitDocument(*d);
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        // The value stays within 1 to 127, so no cell is left at 0: a sum of 126 gives 127, and
        // 127 wraps to 1.
        for (int line = 0; line < LinesPerPattern; ++line)
            for (int step = 0; step < StepsPerLine; ++step)
                setCellAt(*d, pattern, line, step, uint8_t(1 + (pattern + line + step) % 127));
        setPatternTitle(*d, pattern, "Pattern " + std::to_string(pattern + 1));
    }
    // Song entries count patterns from 1: entry 0 plays pattern 1, entry 99 pattern 100, and entry
    // 100 starts over at 1.
    for (int i = 0; i < SongEntries; ++i) d->tables.songVector[i] = uint8_t(i % MaxPatterns + 1);
    setPatternsInUse(*d, MaxPatterns);
    d->session.NextPatternNumber = MaxPatterns + 1;
    return d;
}

std::string benchFile(const char* name)
{
    // The process id keeps two runs at the same time from writing to one file.
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".rvx"))
        .string();
}

void BM_SaveWorkFile(benchmark::State& state)
{
    auto d = fullDocument();
    const std::string path = benchFile("tarvenoli-bench-save");
    for (auto _ : state) benchmark::DoNotOptimize(SaveWorkFile(*d, path));
    // The size must be read before the file is removed below.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveWorkFile)->Unit(benchmark::kMillisecond);

void BM_EncodeWorkFile(benchmark::State& state)
{
    auto d = fullDocument();
    for (auto _ : state) benchmark::DoNotOptimize(encodeWorkFile(*d));
}
BENCHMARK(BM_EncodeWorkFile)->Unit(benchmark::kMillisecond);

void BM_LoadWorkFile(benchmark::State& state)
{
    auto source = fullDocument();
    const std::string path = benchFile("tarvenoli-bench-load");
    // A nonzero result means that saving failed.
    if (SaveWorkFile(*source, path)) {
        state.SkipWithError("could not write the file to load");
        return;
    }
    DocumentPtr d(allocateDocument());
    InitDocument(*d);
    for (auto _ : state) benchmark::DoNotOptimize(LoadWorkFile(*d, path));
    // The loop ignores what each load returns, so the pattern count, checked once here, shows
    // whether the document arrived.
    if (patternsInUse(*d) != MaxPatterns) state.SkipWithError("the full document did not load");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadWorkFile)->Unit(benchmark::kMillisecond);

void BM_RescalePatterns(benchmark::State& state)
{
    auto d = fullDocument();
    d->values.Division = 8;
    d->values.BeatsPerMeasure = 4;
    // Rescaling changes the store in place, so a copy of the filled cells is kept to start each
    // iteration from.
    auto full = std::make_unique<uint8_t[]>(PatternStoreSize);
    std::memcpy(full.get(), d->tables.patternStore, PatternStoreSize);
    for (auto _ : state) {
        RescalePatterns(*d, 4, 16);  // 8 x 4 to 16 x 4: every cell moves
        // Restoring the cells is kept out of the measured time.
        state.PauseTiming();
        std::memcpy(d->tables.patternStore, full.get(), PatternStoreSize);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RescalePatterns)->Unit(benchmark::kMicrosecond);

}  // namespace
