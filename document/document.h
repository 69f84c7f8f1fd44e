#pragma once
// The one document: fixed tables that never move, and the document's single values.
// The engine thread reads cells, kit keys and CurrentPattern while the UI thread writes them,
// so those are only touched through the relaxed atomic accessors below.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/document_change.h"
#include "document/edit_history.h"
#include "engine/groove.h"

static_assert(std::endian::native == std::endian::little, "the tables are kept little-endian in memory");

constexpr int MaxPatterns = 100;
constexpr int LinesPerPattern = 25;
constexpr int StepsPerLine = 64;
constexpr int PatternBytes = LinesPerPattern * StepsPerLine;  // 1600
constexpr int PatternStoreSize = MaxPatterns * PatternBytes;  // 160000
constexpr int SongEntries = 300;
constexpr int TitleSize = 20;           // 19 characters and the terminator
constexpr int InstrumentNameSize = 10;  // 9 characters and the terminator
constexpr int KitRecords = 26;          // 25 lines and one record that belongs to no line
constexpr int FirstTableKey = 35;
constexpr int LastTableKey = 97;
constexpr int KeyLineTableSize = LastTableKey - FirstTableKey + 1;  // 63
constexpr uint8_t NoLine = 25;
constexpr uint8_t SkippedKeyLine = 26;  // only during a MIDI import
constexpr int StepTableEntries = 64;
constexpr int StepTableBlockSize = 600;
constexpr int SongPlayBufferSize = 600;
constexpr int KitNameSize = 128;
constexpr int DocumentNameSize = 128;

constexpr uint16_t MinTempo = 8;
constexpr uint16_t MaxTempo = 350;
constexpr uint16_t DivisionValues[] = {2, 3, 4, 5, 6, 7, 8, 12, 16};
constexpr int32_t TimeBaseValues[] = {48, 72, 96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768};
constexpr int32_t LoudnessValues[] = {20, 40, 60, 80, 100, 127};

constexpr const char* UntitledTitle = "Untitled";

struct InstrumentEntry {
    char name[InstrumentNameSize];
    uint16_t key;  // little-endian on disk and in memory; a line sounds its low byte
};
static_assert(sizeof(InstrumentEntry) == 12);

struct DrumKit {
    InstrumentEntry entries[KitRecords];
};
static_assert(sizeof(DrumKit) == 312);

// The tables a work file holds; allocated once, zero-filled, never moved (the engine holds
// pointers into them while it plays).
struct DocumentTables {
    alignas(64) uint8_t patternStore[PatternStoreSize];
    char patternNames[MaxPatterns][TitleSize];
    DrumKit drumKit;
    uint8_t keyLineTable[KeyLineTableSize];
    uint8_t songVector[SongEntries];
    // Swing, humanize, mute, solo and line offsets per pattern, probability and repeats per cell,
    // and the seed of every random choice; all zero in a document that has none.
    engine::GrooveBlock groove;
};

// The single values a work file holds.
struct DocumentValues {
    uint16_t Tempo = 100;
    uint16_t Division = 8;
    uint16_t BeatsPerMeasure = 4;
    alignas(4) int32_t PatternsInUse = 0;
    char KitName[KitNameSize] = {};
};

// What lives only while the program runs: never saved, never undone.
struct SessionState {
    alignas(4) int32_t stepTable[StepTableBlockSize / sizeof(int32_t)];
    int8_t songPlayBuffer[SongPlayBufferSize];
    int32_t TimeBase = 120;
    int32_t Channel = 10;
    int32_t Loudness = 127;
    alignas(4) int32_t CurrentPattern = 0;  // read by the engine through its address
    int32_t NextPatternNumber = 1;
    int32_t OpenPatternWindows = 0;
    char DocumentName[DocumentNameSize] = {};
    std::string DocumentPath;
    bool Modified = false;
    bool IsPlaying = false;
    bool SongFollow = false;
    bool UnknownKeyFlag = false;
};

// The saved document (tables and values) and the session beside it. Outside document/ it is
// read through a const reference; its changes are document/'s edit and session functions.
struct Document {
    DocumentTables tables;
    DocumentValues values;
    SessionState session;
    // Written only by the edit functions of document_edit.h.
    EditHistory history;
    mutable DocumentListeners listeners;  // listening does not change the document
};

// Allocates a zero-filled document with the StepTable filled; the caller keeps it in place.
Document* allocateDocument();
void freeDocument(Document* document);

// --- cells, keys and the current pattern: relaxed atomics, shared with the engine thread ---

inline uint8_t& cellRef(Document& d, int pattern, int line, int step)
{
    return d.tables.patternStore[pattern * PatternBytes + line * StepsPerLine + step];
}
inline uint8_t cellAt(const Document& d, int pattern, int line, int step)
{
    auto& byte = const_cast<uint8_t&>(d.tables.patternStore[pattern * PatternBytes + line * StepsPerLine + step]);
    return std::atomic_ref<uint8_t>(byte).load(std::memory_order_relaxed);
}
// Writes only a value that differs: a cell that keeps its value is never written, so an empty
// pattern cleared or loaded again leaves its pages untouched (they stay the system's zero pages).
inline void setCellAt(Document& d, int pattern, int line, int step, uint8_t value)
{
    std::atomic_ref<uint8_t> cell(cellRef(d, pattern, line, step));
    if (cell.load(std::memory_order_relaxed) != value) cell.store(value, std::memory_order_relaxed);
}
inline uint16_t kitKey(const Document& d, int record)
{
    auto& key = const_cast<uint16_t&>(d.tables.drumKit.entries[record].key);
    return std::atomic_ref<uint16_t>(key).load(std::memory_order_relaxed);
}
inline void setKitKey(Document& d, int record, uint16_t key)
{
    std::atomic_ref<uint16_t>(d.tables.drumKit.entries[record].key).store(key, std::memory_order_relaxed);
}
inline int32_t currentPattern(const Document& d)
{
    auto& value = const_cast<int32_t&>(d.session.CurrentPattern);
    return std::atomic_ref<int32_t>(value).load(std::memory_order_relaxed);
}
// Only for document/: the session's setCurrentPattern tells the listeners.
inline void storeCurrentPattern(Document& d, int32_t pattern)
{
    std::atomic_ref<int32_t>(d.session.CurrentPattern).store(pattern, std::memory_order_relaxed);
}
inline int32_t patternsInUse(const Document& d)
{
    auto& value = const_cast<int32_t&>(d.values.PatternsInUse);
    return std::atomic_ref<int32_t>(value).load(std::memory_order_relaxed);
}
inline void setPatternsInUse(Document& d, int32_t count)
{
    std::atomic_ref<int32_t>(d.values.PatternsInUse).store(count, std::memory_order_relaxed);
}

// Empties all cells of one pattern (atomic per cell, safe while the engine plays).
void clearPatternCells(Document& d, int pattern);
// Copies all cells of pattern `from` into pattern `to`.
void copyPatternCells(Document& d, int from, int to);

// --- texts in fixed fields ---

// Copies text into a field of `size` bytes, cut to size - 1 characters, NUL-filled.
void setFixedText(char* field, int size, std::string_view text);
// The text of a fixed field up to its first NUL, never past the field.
std::string_view fixedText(const char* field, int size);

inline std::string_view patternTitle(const Document& d, int pattern)
{
    return fixedText(d.tables.patternNames[pattern], TitleSize);
}
inline void setPatternTitle(Document& d, int pattern, std::string_view title)
{
    setFixedText(d.tables.patternNames[pattern], TitleSize, title);
}
inline std::string_view instrumentName(const Document& d, int record)
{
    return fixedText(d.tables.drumKit.entries[record].name, InstrumentNameSize);
}

// --- kits as files hold them ---

constexpr uint16_t MaxKitKey = 127;
// Keys above 127 become 127; a name with no NUL in its 10 bytes is ended in the last one (a name
// that already ends inside its field keeps every byte, the ones behind its NUL too).
void sanitizeKit(DrumKit& kit);

// --- the document operations ---

// Both also take away all groove and set the seed to 0.
void InitDocument(Document& d);
void ClearDocument(Document& d);
bool PatternIsEmpty(const Document& d, int pattern);
void RebuildKeyLineTable(Document& d);
// The line a recorded or imported note of `key` goes to; NoLine for keys without an entry.
uint8_t lineOfKey(const Document& d, int key);
// The part of a path after its last '\' or '/'.
std::string FileNamePart(std::string_view path);
// Length of the song: the entries before the first 0.
int SongLength(const Document& d);

bool isValidDivision(int division);
bool isValidBeatsPerMeasure(int beats);
bool isValidTimeBase(int timeBase);
