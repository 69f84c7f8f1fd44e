// Song export of a dense 300-measure song, and reading and importing large MIDI files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <sys/resource.h>

#include "document/file_io.h"
#include "midifile/midi_encoding.h"
#include "midifile/midi_file.h"
#include "midifile/midi_import.h"
#include "midifile/song_export.h"
#include "platform/message_box.h"

namespace {

struct DocumentDeleter {
    void operator()(Document* d) const { freeDocument(d); }
};
using DocumentPtr = std::unique_ptr<Document, DocumentDeleter>;

DocumentPtr kitDocument()
{
    DocumentPtr d(allocateDocument());
    for (int line = 0; line < LinesPerPattern; ++line)
        setKitKey(*d, line, uint16_t(FirstTableKey + line));
    InitDocument(*d);
    return d;
}

// 300 measures of a pattern with every cell of its 16 × 4 steps filled.
DocumentPtr denseSong()
{
    DocumentPtr d = kitDocument();
    d->state.Division = 16;
    d->state.BeatsPerMeasure = 4;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step)
            setCellAt(*d, 0, line, step, uint8_t(1 + step));
    for (int entry = 0; entry < SongEntries; ++entry)
        d->tables.songVector[entry] = 1;
    setPatternsInUse(*d, 1);
    return d;
}

std::string benchPath(const std::string& name) { return (std::filesystem::temp_directory_path() / name).string(); }

double peakRssMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_ExportFormat0(benchmark::State& state)
{
    const DocumentPtr d = denseSong();
    size_t bytes = 0;
    for (auto _ : state) {
        auto stream = SongFormat0Bytes(*d);
        bytes = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_ExportFormat0)->Unit(benchmark::kMillisecond);

void BM_ExportFormat0ToFile(benchmark::State& state)
{
    DocumentPtr d = denseSong();
    const std::string path = benchPath("midifile_bench_format0.mid");
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteSongFormat0(*d, path));
}
BENCHMARK(BM_ExportFormat0ToFile)->Unit(benchmark::kMillisecond);

void BM_ExportFormat1ToFile(benchmark::State& state)
{
    DocumentPtr d = denseSong();
    const std::string path = benchPath("midifile_bench_format1.mid");
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteSongFormat1(*d, path));
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_ExportFormat1ToFile)->Unit(benchmark::kMillisecond);

// `notes` notes over `tracks` tracks at 96 ticks a beat, each 24 bytes: a note-on, three
// controllers, a pitch bend and a note-off, all with their status bytes. Two ticks apart, so
// a million notes over 64 tracks stay within 100 measures and the import reads all of them.
std::vector<uint8_t> largeMidiFile(int notes, int tracks)
{
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    appendBe16(file, uint16_t(tracks));
    appendBe16(file, 96);
    const int perTrack = notes / tracks;
    for (int track = 0; track < tracks; ++track) {
        file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        const size_t lengthAt = file.size() - 4;
        for (int n = 0; n < perTrack; ++n) {
            const uint8_t key = uint8_t(FirstTableKey + (n + track) % LinesPerPattern);
            file.insert(file.end(), {2, 0x99, key, uint8_t(1 + n % 127), 0, 0xB9, 7, 100, 0, 0xB9, 10, 64,
                                     0, 0xB9, 11, 90, 0, 0xE9, 0, 64, 0, 0x89, key, 0});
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
            while (!ReadEvent(*track, event))
                ++events;
            EndTrack(std::move(track));
        }
        CloseMidiFile(std::move(file));
    }
    state.counters["events"] = double(events);
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ReadAllEvents)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_ReadAndImport(benchmark::State& state)
{
    const std::string& path = largeFilePath(int(state.range(0)));
    platform::setMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::IDOK; });
    DocumentPtr d = kitDocument();
    const ImportSettings settings{1, 100, 10, false};
    const double rssBefore = peakRssMegabytes();
    for (auto _ : state) {
        d->state.NextPatternNumber = 101;  // every pattern counts as in use, so all are cleared
        if (!ImportMidiFile(*d, path, settings, {}))
            state.SkipWithError("import failed");
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.counters["rss_MB_before"] = rssBefore;
}
BENCHMARK(BM_ReadAndImport)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndImport)->Arg(130)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
