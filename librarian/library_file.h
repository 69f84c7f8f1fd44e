#pragma once
// The librarian's reading of another work file (the library): its header values and pattern
// titles for the list, and one of its patterns taken into the first free pattern.

#include <cstdint>
#include <span>
#include <string>

#include "document/document.h"
#include "document/warnings.h"

struct LibrarianState {
    bool LibraryLoaded = false;
    std::string LibraryPath;
    char LibraryKitName[KitNameSize] = {};
    uint16_t LibraryTempo = 0;
    uint16_t LibraryDivision = 0;
    uint16_t LibraryBeatsPerMeasure = 0;
    char LibraryPatternNames[MaxPatterns][TitleSize] = {};
    int32_t LibraryPatternCount = 0;  // highest pattern index among the records + 1
    int32_t LibrarySelection = 0;
};

// Reads header values, titles and the pattern count of a library held in `bytes` into
// `library` (not LibraryPath or LibraryLoaded). The library is read as a work file is loaded:
// the same headers are refused and the same records skipped. Gives NoWarning, or the warning (18)
// that refuses the file with `library` unchanged and what is wrong in `problem`.
Warning scanLibraryBytes(std::span<const uint8_t> bytes, LibrarianState& library, std::string* problem = nullptr);

// Views the library file at `path`: on success the state describes it (LibraryLoaded := 1,
// LibraryPath := path) and the result is NoWarning. Warning 1 (cannot be read) or 18 (not a
// work file) leaves the previously viewed library in place.
WarningReport ViewLibraryFile(LibrarianState& library, const std::string& path);

// Copies the cells and groove of library pattern `selection` found in `bytes` into pattern
// `target` of the document (all 1600 cells and the whole groove of the pattern are written, so
// the pattern holds nothing else); velocities above 127 become 127, records outside the limits
// are skipped. Gives NoWarning, or the warning (18) with the
// document unchanged and what is wrong in `problem`.
Warning takeLibraryRecords(Document& d, std::span<const uint8_t> bytes, int selection, int target,
                           std::string* problem = nullptr);

// LibrarySelection := selection, then reads LibraryPath again and takes that library pattern
// into pattern PatternsInUse. Gives 1 when taken; 0 when there is no free pattern or no such
// library pattern, or with warning 1 or 18 in `warning` (the file has gone or changed), with
// nothing taken, so Import and Audition stop.
int TakeLibraryPattern(Document& d, LibrarianState& library, int selection, WarningReport& warning);

// The librarian's Import: takes library pattern `selection` as TakeLibraryPattern does, rescales
// it when asked, gives it the library pattern's title and counts it in. One edit of the
// document; 1 when taken, 0 as TakeLibraryPattern gives it.
int importLibraryPattern(Document& d, LibrarianState& library, int selection, bool rescale, WarningReport& warning);

// The audition's scratch document: the kit and Channel of `d`, and library pattern `selection`
// as its pattern 0 (its CurrentPattern), so that an audition never writes the user's document.
// 1 when taken; 0 with `warning` as TakeLibraryPattern gives it.
int takeAuditionPattern(Document& scratch, const Document& d, LibrarianState& library, int selection,
                        WarningReport& warning);

// Moves the cells of pattern PatternsInUse from the library's grid
// (LibraryDivision × LibraryBeatsPerMeasure steps) onto the document's.
void RescaleLibraryPattern(Document& d, const LibrarianState& library);
