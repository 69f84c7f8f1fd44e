#include "document/document.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "document/groove_store.h"

// A document of its own pages, which the system hands out zero-filled: the tables' bytes are not
// written before they are used, so the patterns a document never fills cost no memory.
Document* allocateDocument()
{
    void* pages = ::mmap(nullptr, sizeof(Document), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    Document* document = nullptr;
    // Placement new does not give back the pages when a constructor throws, so the handler unmaps
    // them.
    try {
        document = new (pages) Document;  // default-initialized: the tables keep the pages' zeros
    } catch (const std::bad_alloc&) {
        ::munmap(pages, sizeof(Document));
        return nullptr;
    }
    // Only the first 64 of the table's 150 entries are set here.
    for (int n = 0; n < StepTableEntries; ++n) document->session.stepTable[n] = n;
    return document;
}

void freeDocument(Document* document)
{
    if (!document) return;
    // The memory came from mmap, so delete would be wrong: the destructor is run by hand and the
    // pages are unmapped.
    document->~Document();
    ::munmap(document, sizeof(Document));
}

void clearPatternCells(Document& d, int pattern)
{
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) setCellAt(d, pattern, line, step, 0);
}

// Each cell is copied atomically but the pattern as a whole is not, so a playing engine can meet a
// mix of old and new cells.
void copyPatternCells(Document& d, int from, int to)
{
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) setCellAt(d, to, line, step, cellAt(d, from, line, step));
}

void setFixedText(char* field, int size, std::string_view text)
{
    // Needs a size of at least 1. The field is zeroed before the copy, so `text` must not point
    // into it.
    const size_t length = std::min(text.size(), size_t(size - 1));
    std::memset(field, 0, size_t(size));
    std::memcpy(field, text.data(), length);
}

std::string_view fixedText(const char* field, int size)
{
    const void* end = std::memchr(field, 0, size_t(size));
    return {field, end ? size_t(static_cast<const char*>(end) - field) : size_t(size)};
}

// Keys are written here without the atomic accessors, so this is for a kit the engine is not
// reading.
void sanitizeKit(DrumKit& kit)
{
    for (InstrumentEntry& entry : kit.entries) {
        if (!std::memchr(entry.name, 0, InstrumentNameSize)) entry.name[InstrumentNameSize - 1] = '\0';
        entry.key = std::min(entry.key, MaxKitKey);
    }
}

void InitDocument(Document& d)
{
    RebuildKeyLineTable(d);
    std::fill(std::begin(d.tables.songVector), std::end(d.tables.songVector), uint8_t(0));
    // The last record belongs to no line and the rebuild skips it, so setting its key after the
    // rebuild leaves the table correct.
    setKitKey(d, KitRecords - 1, 0);
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        clearPatternCells(d, pattern);
        setPatternTitle(d, pattern, UntitledTitle);
    }
    clearAllGroove(d);
}

// The kit, the tempo and the pattern counts stay as they are.
void ClearDocument(Document& d)
{
    // With NextPatternNumber at 5, patterns 0 to 3 are cleared; the clamp keeps the loop inside
    // the store.
    const int used = std::clamp(d.session.NextPatternNumber - 1, 0, MaxPatterns);
    for (int pattern = 0; pattern < used; ++pattern) clearPatternCells(d, pattern);
    std::fill(std::begin(d.tables.songVector), std::end(d.tables.songVector), uint8_t(0));
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) setPatternTitle(d, pattern, UntitledTitle);
    clearAllGroove(d);
    d.session.DocumentName[0] = '\0';
    d.session.DocumentPath.clear();
}

// Looks at cells only: a pattern with a title or groove settings still counts as empty.
bool PatternIsEmpty(const Document& d, int pattern)
{
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step)
            if (cellAt(d, pattern, line, step) != 0) return false;
    return true;
}

void RebuildKeyLineTable(Document& d)
{
    std::fill(std::begin(d.tables.keyLineTable), std::end(d.tables.keyLineTable), NoLine);
    for (int line = 0; line < LinesPerPattern; ++line) {
        const int key = kitKey(d, line);
        if (key >= FirstTableKey && key <= LastTableKey) d.tables.keyLineTable[key - FirstTableKey] = uint8_t(line);
    }
}

uint8_t lineOfKey(const Document& d, int key)
{
    if (key < FirstTableKey || key > LastTableKey) return NoLine;
    return d.tables.keyLineTable[key - FirstTableKey];
}

std::string FileNamePart(std::string_view path)
{
    // A path without a separator is returned whole, and one that ends in a separator gives an
    // empty string.
    const size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

int SongLength(const Document& d)
{
    int length = 0;
    while (length < SongEntries && d.tables.songVector[length] != 0) ++length;
    // A song without a 0 entry has length 300; the bound is tested before the entry is read.
    return length;
}

// Only listed values pass: 9 is refused although it lies between 8 and 12.
bool isValidDivision(int division)
{
    return std::find(std::begin(DivisionValues), std::end(DivisionValues), division) != std::end(DivisionValues);
}

bool isValidBeatsPerMeasure(int beats) { return beats == 3 || beats == 4; }

bool isValidTimeBase(int timeBase)
{
    return std::find(std::begin(TimeBaseValues), std::end(TimeBaseValues), timeBase) != std::end(TimeBaseValues);
}
