/*
 * Checks the basic operations on a newly started document: the table from keys to lines, the
 * defaults, what clearing removes and what it keeps, and the helpers for file names and fixed-size
 * text. The document tests write straight into the fixture's own document, call one operation and
 * compare the result. Keys set by hand are followed by a rebuild of the table before they are
 * looked up.
 */
#include "document_fixture.h"

#include <algorithm>
#include <cstring>

namespace {

TEST_F(DocumentTest, InitDocumentBuildsKeyTableAndDefaults)
{
    for (int key = FirstTableKey; key <= LastTableKey; ++key) {
        const int expected = key - FirstTableKey < LinesPerPattern ? key - FirstTableKey : NoLine;
        EXPECT_EQ(lineOfKey(d, key), expected) << "key " << key;
    }
    // The fixture gave this record a key too, so the 0 comes from InitDocument.
    EXPECT_EQ(kitKey(d, KitRecords - 1), 0);
    EXPECT_EQ(SongLength(d), 0);
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        EXPECT_EQ(patternTitle(d, pattern), "Untitled");
        EXPECT_TRUE(PatternIsEmpty(d, pattern));
    }
}

TEST_F(DocumentTest, SharedKeyGoesToHigherLineAndKeysOutsideTableHaveNoLine)
{
    setKitKey(d, 3, 40);
    setKitKey(d, 17, 40);
    setKitKey(d, 4, 34);
    setKitKey(d, 5, 98);
    setKitKey(d, 6, 0x0100 + 40);  // only the low byte sounds; the key itself lies outside
    RebuildKeyLineTable(d);
    EXPECT_EQ(lineOfKey(d, 40), 17);
    EXPECT_EQ(lineOfKey(d, 34), NoLine);
    EXPECT_EQ(lineOfKey(d, 98), NoLine);
    EXPECT_EQ(lineOfKey(d, FirstTableKey + 4), NoLine);  // line 4 gave its key up
    EXPECT_EQ(lineOfKey(d, -1), NoLine);
    EXPECT_EQ(lineOfKey(d, 200), NoLine);
}

TEST_F(DocumentTest, PatternWithOnlyLastStepIsNotEmpty)
{
    // This cell lies right before the first cell of pattern 8 in the store, so a scan that stops
    // early or runs over would show.
    setCellAt(d, 7, 24, 63, 1);
    EXPECT_FALSE(PatternIsEmpty(d, 7));
    EXPECT_TRUE(PatternIsEmpty(d, 6));
    EXPECT_TRUE(PatternIsEmpty(d, 8));
}

TEST_F(DocumentTest, ClearDocumentEmptiesUsedPatternsOnly)
{
    usePatterns(10);
    for (int pattern = 0; pattern < 10; ++pattern) markPattern(pattern, "P" + std::to_string(pattern));
    setCellAt(d, 9, 24, 63, 99);
    d.tables.songVector[0] = 3;
    d.values.Tempo = 140;
    d.values.Division = 12;
    setFixedText(d.values.KitName, KitNameSize, "rock.kbr");
    setFixedText(d.session.DocumentName, DocumentNameSize, "demo.rvx");
    d.session.DocumentPath = "/songs/demo.rvx";
    // Copied before the clear, so that the kit can be compared byte for byte afterwards.
    const DrumKit kitBefore = d.tables.drumKit;

    ClearDocument(d);

    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        EXPECT_TRUE(PatternIsEmpty(d, pattern)) << pattern;
        EXPECT_EQ(patternTitle(d, pattern), "Untitled");
    }
    EXPECT_EQ(SongLength(d), 0);
    EXPECT_EQ(fixedText(d.session.DocumentName, DocumentNameSize), "");
    EXPECT_TRUE(d.session.DocumentPath.empty());
    EXPECT_EQ(std::memcmp(&kitBefore, &d.tables.drumKit, sizeof kitBefore), 0);
    EXPECT_EQ(fixedText(d.values.KitName, KitNameSize), "rock.kbr");
    EXPECT_EQ(d.values.Tempo, 140);
    EXPECT_EQ(d.values.Division, 12);
    EXPECT_EQ(patternsInUse(d), 10);
    EXPECT_EQ(d.session.NextPatternNumber, 11);
}

TEST(FileNamePart, TakesTextAfterLastSeparator)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\SONGS\\DEMO.RVX", "DEMO.RVX"},
        {"DEMO.RVX", "DEMO.RVX"},
        {"/home/user/songs/demo.rvx", "demo.rvx"},
        {"songs/", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(FileNamePart(path), name) << path;
}

TEST(FixedText, CutsAndTerminatesInsideField)
{
    // The 19 characters kept and the terminator fill the field.
    char field[TitleSize];
    setFixedText(field, TitleSize, "a title that is far too long");
    EXPECT_EQ(fixedText(field, TitleSize), "a title that is far");
    EXPECT_EQ(field[TitleSize - 1], '\0');
    std::fill(std::begin(field), std::end(field), 'x');
    EXPECT_EQ(fixedText(field, TitleSize).size(), size_t(TitleSize));  // never past the field
}

}  // namespace
