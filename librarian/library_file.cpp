/*
 * Parses another work file held as bytes and takes from it either the values a list shows or one
 * pattern's cells and groove. Viewing fills a LibrarianState; a later take reads the file again
 * from the path kept there, so the state holds titles and header values but no cells. Import and
 * audition share the same take, which writes into the pattern just past those in use; import then
 * counts that pattern in, while audition works on a separate scratch document.
 */
#include "librarian/library_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "document/document_edit.h"
#include "document/file_io.h"
#include "document/groove_store.h"
#include "document/pattern_operations.h"
#include "document/warnings.h"
#include "document/work_file.h"

namespace {

// The library is read by the work-file parser, so Import takes exactly what Open would load:
// the same refused headers, safe header values, skipped records and clamped velocities.
std::unique_ptr<WorkFileImage> parseLibrary(std::span<const uint8_t> bytes, Warning& warning, std::string* problem)
{
    auto image = std::make_unique<WorkFileImage>();
    warning = parseWorkFile(bytes, *image, problem);
    // A refused file gives a null image, so callers test the pointer and return the code left in
    // `warning`.
    if (warning) image.reset();
    return image;
}

// A cell of 0 is an empty step, so one nonzero byte in the pattern's block is enough.
bool imagePatternHasNotes(const WorkFileImage& image, int pattern)
{
    const uint8_t* cells = image.cells + pattern * PatternBytes;
    return std::any_of(cells, cells + PatternBytes, [](uint8_t cell) { return cell != 0; });
}

}  // namespace

Warning scanLibraryBytes(std::span<const uint8_t> bytes, LibrarianState& library, std::string* problem)
{
    Warning warning = NoWarning;
    const auto image = parseLibrary(bytes, warning, problem);
    if (!image) return warning;
    // The first write to `library` comes after the parse has succeeded, so a refused file leaves
    // the earlier view whole.
    std::memcpy(library.LibraryKitName, image->kitName, KitNameSize);
    library.LibraryTempo = image->tempo;
    library.LibraryDivision = image->division;
    library.LibraryBeatsPerMeasure = image->beatsPerMeasure;
    library.LibraryPatternCount = image->patternsInUse;
    // Only patterns that have records carry a title in the file; the others show none.
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        if (imagePatternHasNotes(*image, pattern))
            std::memcpy(library.LibraryPatternNames[pattern], image->titles[pattern], TitleSize);
        else
            std::memset(library.LibraryPatternNames[pattern], 0, TitleSize);
    }
    return NoWarning;
}

WarningReport ViewLibraryFile(LibrarianState& library, const std::string& path)
{
    WarningReport unread;
    const auto bytes = readWorkFile(path, unread);
    if (!bytes) return unread;
    std::string problem;
    if (const Warning warning = scanLibraryBytes(*bytes, library, &problem)) return {warning, path + ": " + problem};
    // Set only after the scan succeeds, because TakeLibraryPattern opens whatever path stands
    // here.
    library.LibraryPath = path;
    library.LibraryLoaded = true;
    return {};
}

// Neither index is checked here: `selection` and `target` must both lie in 0 to MaxPatterns - 1.
// Zero cells are copied too, which clears old notes from the target.
Warning takeLibraryRecords(Document& d, std::span<const uint8_t> bytes, int selection, int target, std::string* problem)
{
    Warning warning = NoWarning;
    const auto image = parseLibrary(bytes, warning, problem);
    if (!image) return warning;
    const uint8_t* cells = image->cells + selection * PatternBytes;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step)
            setCellAt(d, target, line, step, cells[line * StepsPerLine + step]);
    // A pattern sounds as it did in its own file: its groove comes with it (none when that
    // file's groove block is damaged).
    copyPatternGroove(d, image->groove, selection, target);
    return NoWarning;
}

int TakeLibraryPattern(Document& d, LibrarianState& library, int selection, WarningReport& warning)
{
    // Kept even when the take fails; importLibraryPattern uses it afterwards to find the title.
    library.LibrarySelection = selection;
    const int target = patternsInUse(d);
    // Returns 0 with `warning` untouched, unlike a file that fails to read or parse.
    if (target < 0 || target >= MaxPatterns || selection < 0 || selection >= MaxPatterns) return 0;
    const auto bytes = readWorkFile(library.LibraryPath, warning);
    if (!bytes) return 0;
    std::string problem;
    if (const Warning code = takeLibraryRecords(d, *bytes, selection, target, &problem)) {
        warning = {code, library.LibraryPath + ": " + problem};
        return 0;
    }
    return 1;
}

// Must run before the pattern is counted in, since patternsInUse gives the target. A library of
// division 4 with 3 beats has an old length of 12 steps; a document of 4 by 4 has a new length of
// 16.
void RescaleLibraryPattern(Document& d, const LibrarianState& library)
{
    const int target = patternsInUse(d);
    if (target < 0 || target >= MaxPatterns) return;
    const int newLength = d.values.Division * d.values.BeatsPerMeasure;
    const int oldLength = library.LibraryDivision * library.LibraryBeatsPerMeasure;
    for (int line = 0; line < LinesPerPattern; ++line) rescaleLine(d, target, line, newLength, oldLength);
}

int importLibraryPattern(Document& d, LibrarianState& library, int selection, bool rescale, WarningReport& warning)
{
    const int slot = patternsInUse(d);
    if (slot < 0 || slot >= MaxPatterns) return 0;
    DocumentEdit edit(d, CellScope::pattern(slot), ModifiedRule::Keep);
    edit.setName("Take Library Pattern");
    if (!TakeLibraryPattern(d, library, selection, warning)) return 0;
    if (rescale) RescaleLibraryPattern(d, library);
    markDocumentModified(d);
    setPatternTitle(d, slot, fixedText(library.LibraryPatternNames[library.LibrarySelection], TitleSize));
    // Comes after the take and the rescale, which both find the slot through the old count.
    setPatternsInUse(d, slot + 1);
    ++d.session.NextPatternNumber;
    return 1;
}

int takeAuditionPattern(Document& scratch, const Document& d, LibrarianState& library, int selection,
                        WarningReport& warning)
{
    for (int record = 0; record < KitRecords; ++record) {
        std::memcpy(scratch.tables.drumKit.entries[record].name, d.tables.drumKit.entries[record].name,
                    InstrumentNameSize);
        setKitKey(scratch, record, kitKey(d, record));
    }
    scratch.session.Channel = d.session.Channel;
    // With no patterns in use the take lands in pattern 0, so each audition overwrites the one
    // before.
    setPatternsInUse(scratch, 0);
    scratch.session.CurrentPattern = 0;
    return TakeLibraryPattern(scratch, library, selection, warning);
}
