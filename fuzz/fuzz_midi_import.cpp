// The whole MIDI import over arbitrary bytes, replacing and appending, into one document.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/document.h"
#include "midifile/midi_file.h"
#include "midifile/midi_import.h"
#include "platform/message_box.h"

namespace {

Document& fuzzDocument()
{
    static Document* document = [] {
        platform::setMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::IDOK; });
        Document* d = allocateDocument();
        // Every other key has no line, and one line's key lies off the table.
        for (int line = 0; line < LinesPerPattern; ++line)
            setKitKey(*d, line, uint16_t(line == 24 ? 200 : 35 + 2 * line));
        InitDocument(*d);
        return d;
    }();
    return *document;
}

// No engine plays here, so the cells may be cleared in one go.
void resetDocument(Document& d)
{
    std::memset(d.tables.patternStore, 0, sizeof d.tables.patternStore);
    RebuildKeyLineTable(d);
    d.values.Division = 16;
    d.values.BeatsPerMeasure = 4;
    setPatternsInUse(d, 3);
    d.session.NextPatternNumber = 4;
}

void check(bool condition)
{
    if (!condition) __builtin_trap();
}

bool onlyEmptyFrom(const Document& d, int pattern)
{
    static const uint8_t zeros[PatternStoreSize] = {};
    const size_t from = size_t(std::clamp(pattern, 0, MaxPatterns)) * PatternBytes;
    return std::memcmp(d.tables.patternStore + from, zeros, PatternStoreSize - from) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Document& d = fuzzDocument();
    struct Run {
        ImportSettings settings;
        int firstFree;  // the patterns reserved for the import end before firstFree + measures
        bool finish;    // the purge is slow on many empty patterns; run it where few are reserved
    };
    const Run runs[] = {{{1, 100 - 3, 10, false}, 0, false}, {{2, 9, 1, true}, 3, true}, {{0, 0, 16, false}, 0, true}};
    for (const Run& run : runs) {
        resetDocument(d);
        auto file = openMidiBytes(std::vector<uint8_t>(data, data + size));
        if (!file) return 0;
        // The keys listed before the import are the ones it asks, in its order.
        auto listing = openMidiBytes(std::vector<uint8_t>(data, data + size));
        check(listing != nullptr);
        const std::vector<int> listed = unknownImportKeysOfRecord(d, *listing, run.settings);
        CloseMidiFile(std::move(listing));
        std::vector<int> asked;
        const UnknownKeyAnswer answer = [&asked](int key) {
            asked.push_back(key);
            return key % 30 - 2;  // lines, skips and nonsense
        };
        const bool refused = bool(importMidiRecord(d, *file, run.settings, answer));
        check(asked == listed);
        if (!refused) {
            const auto measures = int(run.settings.ImportTo) - int(run.settings.ImportFrom) + 1;
            check(onlyEmptyFrom(d, run.firstFree + measures));
            check(d.values.Tempo >= MinTempo && d.values.Tempo <= MaxTempo);
            check(d.values.BeatsPerMeasure == 3 || d.values.BeatsPerMeasure == 4);
            if (run.finish) {
                finishMidiImport(d, run.settings);
                check(patternsInUse(d) >= 0 && patternsInUse(d) <= MaxPatterns);
                check(onlyEmptyFrom(d, patternsInUse(d)));
            }
        }
        CloseMidiFile(std::move(file));
    }
    return 0;
}
