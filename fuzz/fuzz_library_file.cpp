// Librarian reader: a refused library leaves the viewed one in place, an accepted one gives
// header values the engine and the rescale can divide by, and taking and rescaling any of its
// patterns stays inside the free slot.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "librarian/library_file.h"

namespace {

// The name fields are compared over their full size, bytes after the terminator included, so a
// refused scan that wrote only part of a name still shows.
bool sameScan(const LibrarianState& a, const LibrarianState& b)
{
    return std::memcmp(a.LibraryKitName, b.LibraryKitName, KitNameSize) == 0 && a.LibraryTempo == b.LibraryTempo &&
           a.LibraryDivision == b.LibraryDivision && a.LibraryBeatsPerMeasure == b.LibraryBeatsPerMeasure &&
           std::memcmp(a.LibraryPatternNames, b.LibraryPatternNames, sizeof a.LibraryPatternNames) == 0 &&
           a.LibraryPatternCount == b.LibraryPatternCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Document* d = &fuzz::initialisedDocument();
    LibrarianState library;
    // These values stand for a library already being viewed; a refusal must leave all of them as
    // they are.
    setFixedText(library.LibraryKitName, KitNameSize, "previous");
    library.LibraryTempo = 100;
    library.LibraryDivision = 8;
    library.LibraryBeatsPerMeasure = 4;
    library.LibraryPatternCount = 3;
    setFixedText(library.LibraryPatternNames[2], TitleSize, "kept");
    const LibrarianState before = library;

    if (scanLibraryBytes({data, size}, library) != 0) {
        fuzz::require(sameScan(library, before));
        return 0;
    }
    // The count must be at least 1 before it serves as the modulus for `selection` below.
    fuzz::require(library.LibraryPatternCount >= 1 && library.LibraryPatternCount <= MaxPatterns);
    fuzz::require(isValidDivision(library.LibraryDivision) && isValidBeatsPerMeasure(library.LibraryBeatsPerMeasure));
    fuzz::require(library.LibraryTempo >= MinTempo && library.LibraryTempo <= MaxTempo);
    fuzz::require(library.LibraryKitName[KitNameSize - 1] == '\0');
    for (const auto& title : library.LibraryPatternNames) fuzz::require(title[TitleSize - 1] == '\0');

    const int target = 1;
    setPatternsInUse(*d, target);
    // The input's last byte picks the pattern, so the fuzzer can reach each one: 200 with 3
    // patterns takes index 2.
    const int selection = size ? data[size - 1] % library.LibraryPatternCount : 0;
    // The same bytes have just passed the scan, so taking a pattern within its count has to
    // succeed.
    fuzz::require(takeLibraryRecords(*d, {data, size}, selection, target) == 0);
    // The document's grid is fixed at 16 and 3, so a library with another division or meter makes
    // the rescale convert the taken pattern.
    d->values.Division = 16;
    d->values.BeatsPerMeasure = 3;
    RescaleLibraryPattern(*d, library);
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) fuzz::require(cellAt(*d, target, line, step) <= 127);
    // The neighbours on both sides of the target show a write that ran out of its slot.
    fuzz::require(PatternIsEmpty(*d, 0) && PatternIsEmpty(*d, 2));
    return 0;
}
