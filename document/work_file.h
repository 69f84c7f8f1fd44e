#pragma once
// The work file (.rvx): a header (signature "20" with a 128-byte kit name, or the older "RV"
// with a 16-byte one) followed by 4-byte cell records, each pattern's title right after its
// first record. "20" is written; both are read. The groove follows the last record in records
// that other readers skip (groove_block_file.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/file_io.h"
#include "document/groove_block_file.h"
#include "document/warnings.h"

constexpr int WorkFileHeaderSize = 748;     // "20"
constexpr int OldWorkFileHeaderSize = 636;  // "RV"
constexpr int WorkFileRecordSize = 4;
// The largest work file whose records each fill a cell of their own, each record followed by a
// title (a file whose patterns alternate), and a groove block of every setting and cell: a larger
// file holds no more, it only repeats.
constexpr size_t MaxWorkFileSize =
    size_t(WorkFileHeaderSize) + size_t(PatternStoreSize) * (WorkFileRecordSize + TitleSize) + MaxGrooveBlockSize;

// True when `head` (the first two bytes) is the signature of either version.
bool hasWorkFileSignature(std::span<const uint8_t> head);
inline constexpr FileSignature WorkFileSignature{2, hasWorkFileSignature, "Starts with neither \"20\" nor \"RV\""};

// Everything a work file holds, parsed and checked, before it replaces a document.
struct WorkFileImage {
    char kitName[KitNameSize] = {};
    uint16_t tempo = 0;
    DrumKit drumKit = {};
    uint8_t songVector[SongEntries] = {};
    uint16_t division = 0;
    uint16_t beatsPerMeasure = 0;
    uint8_t cells[PatternStoreSize] = {};      // same layout as the PatternStore
    char titles[MaxPatterns][TitleSize] = {};  // "Untitled" where the file gives none
    // One more than the highest pattern index among the records; 1 when there is none.
    int32_t patternsInUse = 1;
    bool oldVersion = false;  // read from an "RV" file
    // The groove of the patterns the file keeps; none when the file has none or its block is
    // damaged, which `grooveProblem` then names.
    engine::GrooveBlock groove = {};
    std::string grooveProblem;
};

// Parses a whole work file into `image`. Returns NoWarning when accepted, otherwise the warning
// (18) that refuses it, with what is wrong in `problem`; `image` is then unspecified. The values
// a later operation relies on are made safe here: see work_file.cpp.
Warning parseWorkFile(std::span<const uint8_t> bytes, WorkFileImage& image, std::string* problem = nullptr);

// The document as a "20" work file.
std::vector<uint8_t> encodeWorkFile(const Document& d);
// How many patterns a reader of the saved file finds: up to the last one with a note, at least 1.
int patternsAWorkFileKeeps(const Document& d);

// Replaces the document's contents with `image` (kit, song, header values, every pattern, title
// and groove, PatternsInUse), rebuilds the KeyLineTable, records `path`, then documentReplaced:
// NextPatternNumber follows, Modified is clear, the history starts anew, listeners are told.
void applyWorkFile(Document& d, const WorkFileImage& image, const std::string& path);

// NoWarning when the file was read and accepted and now is the document; otherwise the warning
// (1: cannot be read, 18: not a valid work file), with the document exactly as it was. A file
// whose groove block is damaged loads without groove, and `notice` (when given) gets warning 31
// for the caller to show once the document is shown.
WarningReport LoadWorkFile(Document& d, const std::string& path, WarningReport* notice = nullptr);
// LoadWorkFile's two steps, for a caller that also looks at the bytes: the file's bytes (nullopt
// with warning 1 or 18 in `warning`), then those bytes as the document (`path` names them).
std::optional<std::vector<uint8_t>> readWorkFile(const std::string& path, WarningReport& warning,
                                                 StreamUse streams = StreamUse::Refuse);
WarningReport loadWorkFileBytes(Document& d, std::span<const uint8_t> bytes, const std::string& path,
                                WarningReport* notice = nullptr);

// NoWarning when the whole file stands on disk; otherwise warning 1, with any previous file
// untouched. Modified is left alone: the caller clears it on success.
WarningReport SaveWorkFile(Document& d, const std::string& path);
