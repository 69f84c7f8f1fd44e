// Feeds bytes to the work file reader. An accepted file must give only values the document can
// trust; a refused file must leave the document exactly as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "document/document.h"
#include "document/work_file.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool terminated(const char* field, int size) { return std::memchr(field, 0, size_t(size)) != nullptr; }

void checkAccepted(const Document& d)
{
    check(patternsInUse(d) >= 1 && patternsInUse(d) <= MaxPatterns);
    check(d.state.Tempo >= MinTempo && d.state.Tempo <= MaxTempo);
    check(isValidDivision(d.state.Division) && isValidBeatsPerMeasure(d.state.BeatsPerMeasure));
    check(terminated(d.state.KitName, KitNameSize));
    bool ended = false;
    for (uint8_t entry : d.tables.songVector) {
        ended = ended || entry == 0;
        check(ended ? entry == 0 : entry <= MaxPatterns);
    }
    for (const auto& entry : d.tables.drumKit.entries) {
        check(entry.key <= 127);
        check(terminated(entry.name, InstrumentNameSize));
    }
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        check(terminated(d.tables.patternNames[pattern], TitleSize));
        check(pattern < patternsInUse(d) || PatternIsEmpty(d, pattern));
    }
    for (uint8_t cell : d.tables.patternStore)
        check(cell <= 127);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Document* document = [] {
        Document* d = allocateDocument();
        InitDocument(*d);
        return d;
    }();
    static auto image = std::make_unique<WorkFileImage>();
    static auto before = std::make_unique<DocumentTables>();

    std::memcpy(before.get(), &document->tables, sizeof(DocumentTables));
    const int usedBefore = patternsInUse(*document);
    if (parseWorkFile(std::span<const uint8_t>(data, size), *image) == 0) {
        applyWorkFile(*document, *image, "fuzz.rvx");
        checkAccepted(*document);
        // What was read is written back as it was read.
        const auto encoded = encodeWorkFile(*document);
        check(parseWorkFile(encoded, *image) == 0);
        check(std::memcmp(image->cells, document->tables.patternStore, PatternStoreSize) == 0);
    } else {
        check(std::memcmp(before.get(), &document->tables, sizeof(DocumentTables)) == 0);
        check(patternsInUse(*document) == usedBefore);
    }
    return 0;
}
