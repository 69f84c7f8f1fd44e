#pragma once
// A document as start-up leaves it: a kit whose line l has key 35 + l and name "Inst<l>",
// InitDocument run, pattern 1 counted in.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"

struct DocumentDeleter {
    void operator()(Document* d) const { freeDocument(d); }
};
using DocumentPtr = std::unique_ptr<Document, DocumentDeleter>;

inline DocumentPtr makeStartedDocument()
{
    DocumentPtr d(allocateDocument());
    for (int record = 0; record < KitRecords; ++record) {
        setFixedText(d->tables.drumKit.entries[record].name, InstrumentNameSize, "Inst" + std::to_string(record));
        setKitKey(*d, record, uint16_t(FirstTableKey + record));
    }
    InitDocument(*d);
    setPatternsInUse(*d, 1);
    d->session.NextPatternNumber = 2;
    d->session.OpenPatternWindows = 1;
    return d;
}

class DocumentTest : public ::testing::Test {
protected:
    DocumentPtr doc = makeStartedDocument();
    Document& d = *doc;

    // Uses patterns 0..count-1, as if their windows had been created.
    void usePatterns(int count)
    {
        setPatternsInUse(d, count);
        d.session.NextPatternNumber = count + 1;
    }
    // One note at (line 0, step pattern % 64) so the pattern is not empty, and a title.
    void markPattern(int pattern, const std::string& title)
    {
        setCellAt(d, pattern, 0, pattern % StepsPerLine, uint8_t(pattern + 1));
        setPatternTitle(d, pattern, title);
    }
    std::vector<uint8_t> patternCells(int pattern) const
    {
        const uint8_t* begin = d.tables.patternStore + pattern * PatternBytes;
        return {begin, begin + PatternBytes};
    }
    std::vector<uint8_t> lineCells(int pattern, int line) const
    {
        const uint8_t* begin = d.tables.patternStore + pattern * PatternBytes + line * StepsPerLine;
        return {begin, begin + StepsPerLine};
    }
};
