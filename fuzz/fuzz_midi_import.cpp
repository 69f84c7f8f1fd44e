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
    d.state.Division = 16;
    d.state.BeatsPerMeasure = 4;
    setPatternsInUse(d, 3);
    d.state.NextPatternNumber = 4;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Document& d = fuzzDocument();
    const ImportSettings runs[] = {{1, 100 - 3, 10, false}, {2, 40, 1, true}, {0, 0, 16, false}};
    for (const ImportSettings& settings : runs) {
        resetDocument(d);
        auto file = OpenMidiBytes(std::vector<uint8_t>(data, data + size));
        if (!file)
            return 0;
        const UnknownKeyAnswer answer = [](int key) { return key % 30 - 2; };  // lines, skips and nonsense
        if (ImportMidiRecord(d, *file, settings, answer)) {
            FinishMidiImport(d, settings);
            check(patternsInUse(d) >= 0 && patternsInUse(d) <= MaxPatterns);
            check(d.state.Tempo >= MinTempo && d.state.Tempo <= MaxTempo);
            check(d.state.BeatsPerMeasure == 3 || d.state.BeatsPerMeasure == 4);
            const uint8_t* unused = d.tables.patternStore + patternsInUse(d) * PatternBytes;
            check(std::all_of(unused, d.tables.patternStore + PatternStoreSize, [](uint8_t cell) { return cell == 0; }));
        }
        CloseMidiFile(std::move(file));
    }
    return 0;
}
