// Song export of a dense 300-measure song, reading and importing large MIDI files, and the
// whole rvtool process for an import and for the smallest call.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "bench/rvtool_process.h"
#include "document/file_io.h"
#include "document/groove_edit.h"
#include "midifile/midi_encoding.h"
#include "midifile/midi_file.h"
#include "midifile/midi_import.h"
#include "midifile/song_export.h"
#include "platform/message_box.h"

namespace {

using bench::runRvtool;

struct DocumentDeleter {
    void operator()(Document* d) const { freeDocument(d); }
};
using DocumentPtr = std::unique_ptr<Document, DocumentDeleter>;

DocumentPtr kitDocument()
{
    DocumentPtr d(allocateDocument());
    for (int line = 0; line < LinesPerPattern; ++line) setKitKey(*d, line, uint16_t(FirstTableKey + line));
    InitDocument(*d);
    return d;
}

// 300 measures of a pattern with every cell of its 16 × 4 steps filled.
DocumentPtr denseSong()
{
    DocumentPtr d = kitDocument();
    d->values.Division = 16;
    d->values.BeatsPerMeasure = 4;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) setCellAt(*d, 0, line, step, uint8_t(1 + step));
    for (int entry = 0; entry < SongEntries; ++entry) d->tables.songVector[entry] = 1;
    setPatternsInUse(*d, 1);
    return d;
}

std::string benchPath(const std::string& name) { return (std::filesystem::temp_directory_path() / name).string(); }

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void exportFormat0(benchmark::State& state, const Document& d)
{
    size_t bytes = 0;
    for (auto _ : state) {
        auto stream = songFormat0Bytes(d);
        bytes = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.counters["file_bytes"] = double(bytes);
}

void exportFormat1ToFile(benchmark::State& state, const Document& d, const std::string& name)
{
    const std::string path = benchPath(name);
    for (auto _ : state) benchmark::DoNotOptimize(WriteSongFormat1(d, path));
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}

void BM_ExportFormat0(benchmark::State& state) { exportFormat0(state, *denseSong()); }
BENCHMARK(BM_ExportFormat0)->Unit(benchmark::kMillisecond);

void BM_ExportFormat0ToFile(benchmark::State& state)
{
    DocumentPtr d = denseSong();
    const std::string path = benchPath("midifile_bench_format0.mid");
    for (auto _ : state) benchmark::DoNotOptimize(WriteSongFormat0(*d, path));
}
BENCHMARK(BM_ExportFormat0ToFile)->Unit(benchmark::kMillisecond);

void BM_ExportFormat1ToFile(benchmark::State& state)
{
    exportFormat1ToFile(state, *denseSong(), "midifile_bench_format1.mid");
}
BENCHMARK(BM_ExportFormat1ToFile)->Unit(benchmark::kMillisecond);

// The dense song with groove on every cell: swing, humanize, a line offset, half the cells
// at 50 % and a ratchet of 2 on every fourth step.
DocumentPtr grooveDenseSong()
{
    DocumentPtr d = denseSong();
    setPatternSwing(*d, 0, 660);
    setHumanizeTime(*d, 0, 10);
    setHumanizeVelocity(*d, 0, 10);
    setLineOffset(*d, 0, 3, -10);
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) {
            if (step % 2) setCellProbability(*d, 0, line, step, 50);
            if (step % 4 == 0) setCellRatchet(*d, 0, line, step, 2);
        }
    return d;
}

void BM_ExportFormat0WithGroove(benchmark::State& state) { exportFormat0(state, *grooveDenseSong()); }
BENCHMARK(BM_ExportFormat0WithGroove)->Unit(benchmark::kMillisecond);

void BM_ExportFormat1WithGroove(benchmark::State& state)
{
    exportFormat1ToFile(state, *grooveDenseSong(), "midifile_bench_groove1.mid");
}
BENCHMARK(BM_ExportFormat1WithGroove)->Unit(benchmark::kMillisecond);

// Measures the import can fill: as many as a loaded document has free patterns.
constexpr int SpreadMeasures = 99;
constexpr int TicksPerBeat = 96;
constexpr int TicksPerMeasure = 4 * TicksPerBeat;  // 4/4, no time signature given

// `notes` notes over `tracks` tracks at 96 ticks a beat, each 24 bytes: a note-on, three
// controllers, a pitch bend and a note-off, all with their status bytes. The notes of each
// track are spread evenly over 99 measures, on the 6-tick grid of 16 steps a beat, so the
// import fills 99 patterns at every step.
std::vector<uint8_t> largeMidiFile(int notes, int tracks)
{
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    appendBe16(file, uint16_t(tracks));
    appendBe16(file, TicksPerBeat);
    const int perTrack = notes / tracks;
    constexpr int64_t StepTicks = TicksPerBeat / 16;
    constexpr int64_t Steps = int64_t(SpreadMeasures) * TicksPerMeasure / StepTicks;
    for (int track = 0; track < tracks; ++track) {
        file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        const size_t lengthAt = file.size() - 4;
        int64_t now = 0;
        for (int n = 0; n < perTrack; ++n) {
            const int64_t tick = (int64_t(n) * Steps / perTrack) * StepTicks;
            const uint8_t delta = uint8_t(tick - now);  // below 128: one byte
            now = tick;
            const uint8_t key = uint8_t(FirstTableKey + (n + track) % LinesPerPattern);
            file.insert(file.end(), {delta, 0x99, key, uint8_t(1 + n % 127),
                                     0,     0xB9, 7,   100,
                                     0,     0xB9, 10,  64,
                                     0,     0xB9, 11,  90,
                                     0,     0xE9, 0,   64,
                                     0,     0x89, key, 0});
        }
        file.insert(file.end(), {0x00, 0xFF, 0x2F, 0x00});
        patchBe32(file, lengthAt, uint32_t(file.size() - lengthAt - 4));
    }
    return file;
}

const std::string& largeFilePath(int megabytes)
{
    static std::map<int, std::string> paths;
    auto& path = paths[megabytes];
    if (path.empty()) {
        path = benchPath("midifile_bench_" + std::to_string(megabytes) + "mb.mid");
        FileError error;
        writeFileSafely(path, largeMidiFile(megabytes * 1000000 / 24, 64), error);
    }
    return path;
}

void BM_ReadAllEvents(benchmark::State& state)
{
    const std::string& path = largeFilePath(int(state.range(0)));
    size_t events = 0;
    for (auto _ : state) {
        auto file = OpenMidiFile(path);
        events = 0;
        for (uint32_t index = 0; index < file->trackCount; ++index) {
            auto track = OpenTrack(*file, index);
            MidiEvent event;
            while (!ReadEvent(*track, event)) ++events;
            EndTrack(std::move(track));
        }
        CloseMidiFile(std::move(file));
    }
    state.counters["events"] = double(events);
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ReadAllEvents)->Arg(24)->Unit(benchmark::kMillisecond);

int filledPatterns(const Document& d)
{
    int filled = 0;
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) filled += !PatternIsEmpty(d, pattern);
    return filled;
}

void BM_ReadAndImport(benchmark::State& state)
{
    const std::string& path = largeFilePath(int(state.range(0)));
    platform::setMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::IDOK; });
    DocumentPtr d = kitDocument();
    const ImportSettings settings{1, SpreadMeasures, 10, false};
    const double rssBefore = peakRssMegabytes();
    for (auto _ : state) {
        d->session.NextPatternNumber = 2;  // as a loaded document with one pattern in use
        if (ImportMidiFile(*d, path, settings, {})) state.SkipWithError("import failed");
    }
    state.counters["patterns_filled"] = filledPatterns(*d);
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["rss_MB_before"] = rssBefore;
}
BENCHMARK(BM_ReadAndImport)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndImport)->Arg(130)->Iterations(3)->Unit(benchmark::kMillisecond);

// The whole `rvtool import` of the spread file into a new work file, as a script runs it:
// start-up, reading, import and saving. Wall time of each run; the fastest, middle and slowest.
void BM_RvtoolImportProcess(benchmark::State& state)
{
    const std::string& midi = largeFilePath(int(state.range(0)));
    const std::string doc = benchPath("midifile_bench_new.rvx"), out = benchPath("midifile_bench_imported.rvx");
    if (runRvtool({"new", doc}) != 0) state.SkipWithError("rvtool new failed");
    std::vector<double> runs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (runRvtool({"import", "--from", "1", "--to", std::to_string(SpreadMeasures), "--channel", "10", midi, doc,
                       out}) != 0)
            state.SkipWithError("rvtool import failed");
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    state.counters["file_MB"] = double(std::filesystem::file_size(midi)) / 1e6;
    state.counters["min_ms"] = runs.front();
    state.counters["median_ms"] = runs[runs.size() / 2];
    state.counters["max_ms"] = runs.back();
}
BENCHMARK(BM_RvtoolImportProcess)->Arg(24)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole `rvtool info` of an empty work file: what every scripted call pays to start.
void BM_RvtoolInfoProcess(benchmark::State& state)
{
    const std::string doc = benchPath("midifile_bench_empty.rvx");
    if (runRvtool({"new", doc}) != 0) state.SkipWithError("rvtool new failed");
    for (auto _ : state)
        if (runRvtool({"info", doc}) != 0) state.SkipWithError("rvtool info failed");
}
BENCHMARK(BM_RvtoolInfoProcess)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
