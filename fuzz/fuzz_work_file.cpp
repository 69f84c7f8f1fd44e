// Feeds bytes to the work file reader. An accepted file must give only values the document can
// trust; a refused file must leave the document exactly as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "document/groove_edit.h"
#include "document/work_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// The search stops at the field's size, so a missing terminator is reported without reading on
// into the next field.
bool terminated(const char* field, int size) { return std::memchr(field, 0, size_t(size)) != nullptr; }

// Every groove value within its limits, and none on a pattern the document does not use.
void checkGroove(const Document& d)
{
    const engine::GrooveBlock& groove = d.tables.groove;
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        const engine::PatternGroove& settings = groove.patterns[pattern];
        fuzz::require(settings.swingAbove <= engine::MaxSwing - engine::StraightSwing);
        fuzz::require(settings.humanizeTimeMs <= engine::MaxHumanizeTimeMs);
        fuzz::require(settings.humanizeVelocity <= engine::MaxHumanizeVelocity);
        for (int line = 0; line < LinesPerPattern; ++line) {
            fuzz::require(std::abs(settings.lineOffsetMs[line]) <= engine::MaxLineOffsetMs);
            fuzz::require((settings.lineFlags[line] & ~(engine::LineMuted | engine::LineSoloed)) == 0);
        }
        fuzz::require(pattern < patternsInUse(d) || !patternHasGroove(d, pattern));
    }
    for (int cell = 0; cell < engine::GrooveCells; ++cell) {
        fuzz::require(groove.missingChance[cell] <= 99);
        fuzz::require(((groove.repeat[cell] >> 5) & 7) + 1 <= engine::conditionEvery(groove.repeat[cell]));
    }
}

void checkAccepted(const Document& d)
{
    fuzz::require(patternsInUse(d) >= 1 && patternsInUse(d) <= MaxPatterns);
    fuzz::require(d.values.Tempo >= MinTempo && d.values.Tempo <= MaxTempo);
    fuzz::require(isValidDivision(d.values.Division) && isValidBeatsPerMeasure(d.values.BeatsPerMeasure));
    fuzz::require(terminated(d.values.KitName, KitNameSize));
    bool ended = false;
    for (uint8_t entry : d.tables.songVector) {
        ended = ended || entry == 0;
        fuzz::require(ended ? entry == 0 : entry <= MaxPatterns);
    }
    for (const auto& entry : d.tables.drumKit.entries) {
        fuzz::require(entry.key <= 127);
        fuzz::require(terminated(entry.name, InstrumentNameSize));
    }
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        fuzz::require(terminated(d.tables.patternNames[pattern], TitleSize));
        fuzz::require(pattern < patternsInUse(d) || PatternIsEmpty(d, pattern));
    }
    for (uint8_t cell : d.tables.patternStore) fuzz::require(cell <= 127);
    checkGroove(d);
}

// The groove read back from what was written: that of every pattern the file keeps (empty
// patterns after the last with notes are not kept), and the seed when any groove is.
void checkGrooveKept(const WorkFileImage& image, const Document& d)
{
    const engine::GrooveBlock& read = image.groove;
    const engine::GrooveBlock& held = d.tables.groove;
    static const engine::PatternGroove none{};
    bool any = false;
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        const int first = engine::grooveCellIndex(pattern, 0, 0);
        const bool kept = pattern < image.patternsInUse;
        any = any || (kept && patternHasGroove(d, pattern));
        fuzz::require(std::memcmp(&read.patterns[pattern], kept ? &held.patterns[pattern] : &none,
                                  sizeof(engine::PatternGroove)) == 0);
        for (int cell = first; cell < first + PatternBytes; ++cell) {
            fuzz::require(read.missingChance[cell] == (kept ? held.missingChance[cell] : 0));
            fuzz::require(read.repeat[cell] == (kept ? held.repeat[cell] : 0));
        }
    }
    fuzz::require(read.seed == (any ? held.seed : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Document* document = &fuzz::initialisedDocument();
    static auto image = std::make_unique<WorkFileImage>();
    static auto before = std::make_unique<DocumentTables>();

    std::memcpy(before.get(), &document->tables, sizeof(DocumentTables));
    const int usedBefore = patternsInUse(*document);
    std::string problem;
    if (parseWorkFile(std::span<const uint8_t>(data, size), *image, &problem) == 0) {
        applyWorkFile(*document, *image, "fuzz.rvx");
        checkAccepted(*document);
        // A name that ends inside its field keeps all ten bytes, as a kit file's does.
        const uint8_t* kit = data + (image->oldVersion ? 20 : 132);
        for (int record = 0; record < KitRecords; ++record) {
            const uint8_t* name = kit + record * sizeof(InstrumentEntry);
            if (std::memchr(name, 0, InstrumentNameSize))
                fuzz::require(std::memcmp(document->tables.drumKit.entries[record].name, name, InstrumentNameSize) ==
                              0);
        }
        // What was read is written back as it was read.
        const auto encoded = encodeWorkFile(*document);
        fuzz::require(parseWorkFile(encoded, *image) == 0);
        fuzz::require(std::memcmp(image->cells, document->tables.patternStore, PatternStoreSize) == 0);
        fuzz::require(image->grooveProblem.empty());
        checkGrooveKept(*image, *document);
    } else {
        fuzz::require(!problem.empty());
        fuzz::require(std::memcmp(before.get(), &document->tables, sizeof(DocumentTables)) == 0);
        fuzz::require(patternsInUse(*document) == usedBefore);
    }
    return 0;
}
