/*
 * Checks how SaveWorkFile and LoadWorkFile turn a document into bytes on disk and back.
 * FileBuilder composes input and expected bytes by hand, so a mistake shared by writer and reader
 * cannot cancel itself out. WorkFileTest puts such bytes into a temporary folder, loads them into
 * the document d and checks cells, titles and values, or saves d and compares bytes. A title
 * follows a record whose pattern number differs from that of the record before it, and the
 * hand-built sequences have to keep to that. For refused files a Snapshot taken before the load is
 * compared with d afterwards.
 */
#include "document_fixture.h"

#include <sys/resource.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "document/groove_edit.h"
#include "document/warnings.h"
#include "document/work_file.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::TemporaryFolder;

// Builds work files byte by byte, independently of the writer.
struct FileBuilder {
    Bytes bytes;
    FileBuilder& raw(std::initializer_list<uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    // Appends exactly `field` bytes: short text is padded with zeros, long text is cut, and text
    // that fills the field gets no terminator. A 16-character name in a field of 16 therefore
    // leaves no zero byte, which the old header test relies on.
    FileBuilder& text(std::string_view text, size_t field)
    {
        Bytes out(field, 0);
        std::memcpy(out.data(), text.data(), std::min(text.size(), field));
        bytes.insert(bytes.end(), out.begin(), out.end());
        return *this;
    }
    // Stores the low byte first, so 300 (0x012C) becomes 2C 01.
    FileBuilder& u16(uint16_t value) { return raw({uint8_t(value & 0xFF), uint8_t(value >> 8)}); }
    // Writes 26 records of 12 bytes, a 10-byte name and a 16-bit key, which makes 312 bytes.
    // Records 0 to 24 get consecutive keys, so with firstKey 35 record 4 has key 39; record 25 has
    // a name but key 0.
    FileBuilder& kit(uint16_t firstKey = 35)
    {
        for (int record = 0; record < KitRecords; ++record)
            text("K" + std::to_string(record), InstrumentNameSize).u16(record < 25 ? uint16_t(firstKey + record) : 0);
        return *this;
    }
    // Fills the whole 300-byte song vector, with zeros after the given entries. The list must not
    // be longer than SongEntries, since std::copy does not check the room in `out`.
    FileBuilder& song(std::initializer_list<uint8_t> entries)
    {
        Bytes out(SongEntries, 0);
        std::copy(entries.begin(), entries.end(), out.begin());
        bytes.insert(bytes.end(), out.begin(), out.end());
        return *this;
    }
    // A "20" header: kit name, tempo, kit, song, division, beats.
    static FileBuilder header(uint16_t tempo = 120, uint16_t division = 4, uint16_t beats = 4,
                              std::initializer_list<uint8_t> songEntries = {})
    {
        // The order of the calls is the order on disk. It puts the kit name at offset 2, the tempo
        // at 130, the kit at 132, the song at 444, the division at 744 and the beats at 746, 748
        // bytes in total.
        FileBuilder b;
        b.raw({'2', '0'}).text("rock.kbr", 128).u16(tempo).kit().song(songEntries).u16(division).u16(beats);
        return b;
    }
    // Appends no title. The caller adds one after the first record and wherever the pattern number
    // changes; otherwise the reader takes the following bytes for the title.
    FileBuilder& record(uint8_t pattern, uint8_t line, uint8_t step, uint8_t velocity)
    {
        return raw({pattern, line, step, velocity});
    }
    FileBuilder& title(std::string_view title) { return text(title, TitleSize); }
};

// Pairs the document d of the base fixture with a folder of its own. A test hands bytes to load(),
// or changes d and calls saved(), and then checks d or the returned bytes.
class WorkFileTest : public DocumentTest {
protected:
    TemporaryFolder folder;

    std::string path(const std::string& name = "song.rvx") const { return folder.file(name).string(); }

    // Goes through a real file, so reading from disk is tested too, and returns just the warning
    // code. Tests that check the detail text call LoadWorkFile themselves.
    Warning load(const Bytes& bytes, const std::string& name = "song.rvx")
    {
        testing_support::writeFileBytes(folder.file(name), bytes);
        return LoadWorkFile(d, path(name)).code;
    }
    // Leaves out.rvx in the folder, and the round trip test loads it again by that name. The check
    // is an EXPECT because an ASSERT returns without a value and would not compile in a function
    // returning Bytes.
    Bytes saved()
    {
        EXPECT_EQ(SaveWorkFile(d, path("out.rvx")).code, NoWarning);
        return testing_support::readFileBytes(folder.file("out.rvx"));
    }
    // Everything a refused load must leave as it was.
    struct Snapshot {
        // Raw bytes of the tables, so that patterns, kit, song and groove are compared in one
        // step.
        Bytes tables;
        DocumentValues values;
        SessionState session;
    };
    Snapshot snapshot() const
    {
        const auto* begin = reinterpret_cast<const uint8_t*>(&d.tables);
        return {Bytes(begin, begin + sizeof d.tables), d.values, d.session};
    }
    // The byte comparison takes in a table that is added later, while a new field of
    // DocumentValues or SessionState needs its own line here. EXPECT_TRUE with == keeps a mismatch
    // from printing the whole tables.
    void expectUnchanged(const Snapshot& before) const
    {
        const auto* begin = reinterpret_cast<const uint8_t*>(&d.tables);
        EXPECT_TRUE(Bytes(begin, begin + sizeof d.tables) == before.tables) << "tables changed";
        EXPECT_EQ(patternsInUse(d), before.values.PatternsInUse);
        EXPECT_EQ(d.session.NextPatternNumber, before.session.NextPatternNumber);
        EXPECT_EQ(d.values.Tempo, before.values.Tempo);
        EXPECT_EQ(d.values.Division, before.values.Division);
        EXPECT_EQ(d.values.BeatsPerMeasure, before.values.BeatsPerMeasure);
        EXPECT_EQ(std::memcmp(d.values.KitName, before.values.KitName, KitNameSize), 0);
        EXPECT_EQ(d.session.DocumentPath, before.session.DocumentPath);
        EXPECT_EQ(d.session.Modified, before.session.Modified);
    }
    // A previous document of 10 titled patterns with notes, modified.
    void fillPreviousDocument()
    {
        // Ten patterns are more than the three of the file that replaces them, so anything a load
        // fails to clear shows up in patterns 3 to 9.
        usePatterns(10);
        for (int pattern = 0; pattern < 10; ++pattern) markPattern(pattern, "Old " + std::to_string(pattern));
        d.tables.songVector[0] = 4;
        setPatternSwing(d, 2, 600);  // groove that a refused file keeps and a loaded one replaces
        setGrooveSeed(d, 5);
        d.session.Modified = true;
        // Lies outside the test folder, which tells an old path from one set by a load.
        d.session.DocumentPath = "/old/place.rvx";
    }
};

// Gives d the same content that FileBuilder writes and compares the whole file. Pattern 3 is in
// use but empty and pattern 1 has nothing but a title, so neither leaves a byte. Records come by
// pattern, then line, then step, with the title behind the first record of each pattern.
TEST_F(WorkFileTest, SaveWritesExactBytes)
{
    setFixedText(d.values.KitName, KitNameSize, "rock.kbr");
    d.values.Tempo = 120;
    d.values.Division = 4;
    d.values.BeatsPerMeasure = 4;
    for (int record = 0; record < KitRecords; ++record) {
        setFixedText(d.tables.drumKit.entries[record].name, InstrumentNameSize, "K" + std::to_string(record));
        setKitKey(d, record, record < 25 ? uint16_t(35 + record) : 0);
    }
    d.tables.songVector[0] = 1;
    d.tables.songVector[1] = 3;
    usePatterns(4);
    setCellAt(d, 0, 0, 0, 100);
    setCellAt(d, 0, 2, 15, 40);
    setCellAt(d, 0, 24, 63, 127);
    setCellAt(d, 2, 1, 3, 80);
    setPatternTitle(d, 0, "Intro");
    setPatternTitle(d, 1, "Empty one");  // no notes: neither records nor title are written
    setPatternTitle(d, 2, "Nineteen characters");

    const Bytes expected = FileBuilder::header(120, 4, 4, {1, 3})
                               .record(0, 0, 0, 100)
                               .title("Intro")
                               .record(0, 2, 15, 40)
                               .record(0, 24, 63, 127)
                               .record(2, 1, 3, 80)
                               .title("Nineteen characters")
                               .bytes;
    const Bytes written = saved();
    // A different length ends the test here, because the index checks below need those bytes to
    // exist.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    // The 19-character title ends with its terminator in the 20th byte.
    const size_t titleStart = WorkFileHeaderSize + 4 + 20 + 4 + 4 + 4;
    // The title begins at 748 + 36 = 784 and fills the file up to byte 803, so its last letter is
    // at 802.
    EXPECT_EQ(written[titleStart + 18], 's');
    EXPECT_EQ(written[titleStart + 19], 0);
}

// Checks the layout against plain numbers, without FileBuilder. The tempo 0x0123 has two different
// bytes and so shows their order: 23 at offset 130, 01 at 131.
TEST_F(WorkFileTest, HeaderFieldsLieAtTheirOffsets)
{
    setFixedText(d.values.KitName, KitNameSize, "kit");
    d.values.Tempo = 0x0123;
    d.tables.songVector[0] = 7;
    d.values.Division = 16;
    d.values.BeatsPerMeasure = 3;
    const Bytes out = saved();
    ASSERT_EQ(out.size(), size_t(WorkFileHeaderSize));  // no notes, no records
    EXPECT_EQ(out[0], '2');
    EXPECT_EQ(out[1], '0');
    EXPECT_EQ(out[2], 'k');
    EXPECT_EQ(out[130], 0x23);
    EXPECT_EQ(out[131], 0x01);
    // The kit is stored as it lies in memory, so a change to the layout of DrumKit also changes
    // the file format.
    EXPECT_EQ(std::memcmp(out.data() + 132, &d.tables.drumKit, sizeof(DrumKit)), 0);
    EXPECT_EQ(out[444], 7);
    EXPECT_EQ(out[744], 16);
    EXPECT_EQ(out[746], 3);
}

// Patterns 6 and 7 come after the last one with notes and are no longer counted once loaded.
// Patterns 2, 3 and 4 stay as empty ones, because pattern 5 has to keep its number. A title
// without notes is not in the file and comes back as "Untitled".
TEST_F(WorkFileTest, RoundTripDropsTrailingEmptyPatternsAndEmptyTitles)
{
    usePatterns(8);
    for (int pattern : {0, 1, 5}) markPattern(pattern, "Has notes " + std::to_string(pattern));
    for (int pattern : {2, 3, 4, 6, 7}) setPatternTitle(d, pattern, "Lost title");
    setCellAt(d, 5, 24, 63, 1);
    const Bytes first = saved();

    // One past the eight patterns in use. The load has to bring the count down to 6, the highest
    // stored index 5 plus one.
    d.session.NextPatternNumber = 9;
    ASSERT_EQ(LoadWorkFile(d, path("out.rvx")).code, NoWarning);
    EXPECT_EQ(patternsInUse(d), 6);
    for (int pattern : {2, 3, 4, 6, 7}) {
        EXPECT_TRUE(PatternIsEmpty(d, pattern)) << pattern;
        EXPECT_EQ(patternTitle(d, pattern), "Untitled");
    }
    EXPECT_EQ(patternTitle(d, 5), "Has notes 5");
    EXPECT_EQ(cellAt(d, 5, 24, 63), 1);
    EXPECT_TRUE(saved() == first);  // loading and saving again changes no byte
}

// The file names patterns 0 and 2. Pattern 1 lies between them and exists as an empty one, since
// the count is the highest index plus one, here 3.
TEST_F(WorkFileTest, LoadReplacesPreviousDocumentAndRecordsPath)
{
    fillPreviousDocument();
    const Bytes file = FileBuilder::header(133, 8, 3, {2, 1, 2})
                           .record(0, 5, 7, 90)
                           .title("First")
                           .record(2, 0, 0, 60)
                           .title("Third")
                           .bytes;
    ASSERT_EQ(load(file, "demo.rvx"), NoWarning);
    EXPECT_EQ(patternsInUse(d), 3);
    // Runs one ahead of the number of patterns.
    EXPECT_EQ(d.session.NextPatternNumber, 4);
    EXPECT_EQ(cellAt(d, 0, 5, 7), 90);
    EXPECT_EQ(cellAt(d, 0, 0, 0), 0);  // the old note of pattern 0 is gone
    EXPECT_EQ(cellAt(d, 2, 0, 0), 60);
    EXPECT_EQ(patternTitle(d, 0), "First");
    EXPECT_EQ(patternTitle(d, 1), "Untitled");
    EXPECT_EQ(patternTitle(d, 2), "Third");
    for (int pattern = 3; pattern < 10; ++pattern) {
        EXPECT_TRUE(PatternIsEmpty(d, pattern)) << pattern;
        EXPECT_EQ(patternTitle(d, pattern), "Untitled");
    }
    EXPECT_EQ(d.values.Tempo, 133);
    EXPECT_EQ(d.values.Division, 8);
    EXPECT_EQ(d.values.BeatsPerMeasure, 3);
    EXPECT_EQ(SongLength(d), 3);
    EXPECT_EQ(d.tables.songVector[0], 2);
    EXPECT_EQ(fixedText(d.values.KitName, KitNameSize), "rock.kbr");
    EXPECT_EQ(instrumentName(d, 4), "K4");
    EXPECT_EQ(lineOfKey(d, 39), 4);  // KeyLineTable rebuilt from the loaded kit
    // The file has no groove block, so the swing and the seed 5 of the old document must be gone
    // and not carried over.
    EXPECT_FALSE(documentHasGroove(d));
    EXPECT_EQ(grooveSeed(d), 0u);
    EXPECT_FALSE(d.session.Modified);
    EXPECT_TRUE(std::filesystem::path(d.session.DocumentPath).is_absolute());
    EXPECT_EQ(std::filesystem::path(d.session.DocumentPath), std::filesystem::absolute(folder.file("demo.rvx")));
    EXPECT_EQ(fixedText(d.session.DocumentName, DocumentNameSize), "demo.rvx");
}

// Without a record there is no highest index to count from, and the number of patterns stops at 1
// instead of 0.
TEST_F(WorkFileTest, HeaderWithoutRecordsGivesOneEmptyPattern)
{
    fillPreviousDocument();
    ASSERT_EQ(load(FileBuilder::header().bytes), NoWarning);
    EXPECT_EQ(patternsInUse(d), 1);
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) EXPECT_TRUE(PatternIsEmpty(d, pattern));
    EXPECT_EQ(patternTitle(d, 0), "Untitled");
}

// The "RV" header has 16 bytes for the kit name where the new one has 128, so the fields behind it
// lie 112 bytes earlier: the kit at 20 instead of 132, the song at 332 instead of 444. Records and
// titles have the same form in both versions.
TEST_F(WorkFileTest, OldVersionReadsShortKitNameAndIsSavedAsNewVersion)
{
    FileBuilder old;
    old.raw({'R', 'V'}).text("sixteen-chars.kb", 16).u16(90).kit(40).song({1}).u16(16).u16(4);
    // Tested before records are added, so a wrong field length fails here and not as a puzzling
    // load result.
    ASSERT_EQ(old.bytes.size(), size_t(OldWorkFileHeaderSize));
    old.record(0, 3, 9, 70).title("Old style");
    ASSERT_EQ(load(old.bytes, "old.rvx"), NoWarning);
    EXPECT_EQ(fixedText(d.values.KitName, KitNameSize),
              "sixteen-chars.kb");  // 16 characters, no terminator in the file
    EXPECT_EQ(d.values.Tempo, 90);
    EXPECT_EQ(kitKey(d, 0), 40);
    EXPECT_EQ(instrumentName(d, 25), "K25");
    EXPECT_EQ(d.tables.songVector[0], 1);
    EXPECT_EQ(d.values.Division, 16);
    EXPECT_EQ(cellAt(d, 0, 3, 9), 70);
    EXPECT_EQ(patternTitle(d, 0), "Old style");

    const Bytes resaved = saved();
    ASSERT_GE(resaved.size(), size_t(WorkFileHeaderSize));
    EXPECT_EQ(resaved[0], '2');
    // Kit and song pass through the load unchanged, as the keys 40 to 64 and the one song entry
    // are within range.
    EXPECT_EQ(std::memcmp(resaved.data() + 132, old.bytes.data() + 20, sizeof(DrumKit)), 0);
    EXPECT_EQ(std::memcmp(resaved.data() + 444, old.bytes.data() + 332, SongEntries), 0);
}

// An incomplete last record gives no warning, and the notes before it are kept. The count stays 2
// although the remaining bytes begin with pattern 3.
TEST_F(WorkFileTest, RecordCutShortIsDropped)
{
    for (size_t cut : {1u, 2u, 3u}) {
        SCOPED_TRACE(cut);
        FileBuilder file = FileBuilder::header().record(0, 0, 0, 50).title("A").record(1, 0, 1, 60).title("B");
        file.record(3, 0, 2, 70);
        // Takes off the last record and gives back `cut` bytes of it; with 1, just the pattern
        // number is left.
        file.bytes.resize(file.bytes.size() - 4 + cut);
        ASSERT_EQ(load(file.bytes), NoWarning);
        EXPECT_EQ(patternsInUse(d), 2);
        EXPECT_EQ(cellAt(d, 1, 0, 1), 60);
        EXPECT_TRUE(PatternIsEmpty(d, 3));
    }
}

// Pattern 4 is new after pattern 0, so its record needs a title. The note itself is complete but
// is dropped as well: it counts only once its whole title has been read.
TEST_F(WorkFileTest, RecordWhoseTitleIsCutShortIsDropped)
{
    // With 0 the file ends right after the record; with 19 it lacks one byte of the title.
    for (size_t titleBytes : {0u, 1u, 19u}) {
        SCOPED_TRACE(titleBytes);
        FileBuilder file = FileBuilder::header().record(0, 0, 0, 50).title("A").record(4, 2, 2, 70);
        file.title("Cut title");
        file.bytes.resize(file.bytes.size() - TitleSize + titleBytes);
        ASSERT_EQ(load(file.bytes), NoWarning);
        EXPECT_EQ(patternsInUse(d), 1);
        EXPECT_TRUE(PatternIsEmpty(d, 4));
        EXPECT_EQ(patternTitle(d, 4), "Untitled");
    }
}

// Whether a title follows depends on the stored pattern number, valid or not. If the reader did
// not remember the number of a skipped record, it would expect a title after the second record of
// pattern 120 and lose its place in the file.
TEST_F(WorkFileTest, OutOfRangeRecordsAreSkippedWithTheirTitles)
{
    const Bytes file = FileBuilder::header()
                           .record(0, 0, 0, 10)
                           .title("Kept")
                           .record(0, 25, 0, 11)  // line out of range, same pattern: no title
                           .record(0, 0, 64, 12)  // step out of range
                           .record(120, 0, 0, 13)
                           .title("Beyond")
                           .record(120, 1, 1, 14)  // same pattern as before: no title follows
                           .record(3, 30, 0, 15)
                           .title("Lost")        // valid pattern, bad line: title skipped too
                           .record(3, 1, 5, 16)  // same pattern: no title, note kept
                           .record(1, 0, 0, 17)
                           .title("Second")
                           .bytes;
    ASSERT_EQ(load(file), NoWarning);
    EXPECT_EQ(cellAt(d, 0, 0, 0), 10);
    EXPECT_EQ(patternTitle(d, 0), "Kept");
    EXPECT_EQ(patternTitle(d, 1), "Second");
    EXPECT_EQ(cellAt(d, 1, 0, 0), 17);
    EXPECT_EQ(cellAt(d, 3, 1, 5), 16);
    EXPECT_EQ(patternTitle(d, 3), "Untitled");
    // The one good note of pattern 3 makes the count 3 + 1. Pattern 120 does not raise it.
    EXPECT_EQ(patternsInUse(d), 4);
    // Counts over the whole store, which shows that no skipped record landed in some other cell.
    // The three notes are the velocities 10, 16 and 17.
    int notes = 0;
    for (uint8_t cell : d.tables.patternStore) notes += cell != 0;
    EXPECT_EQ(notes, 3);
}

// Values out of range do not get the file refused; the load corrects them without a warning. Keys
// and velocities above 127 become 127, a text that fills its field gives up its last byte for a
// terminator, and the song is cut at the first entry that names no possible pattern.
TEST_F(WorkFileTest, UntrustedValuesAreMadeSafe)
{
    FileBuilder file = FileBuilder::header(120, 4, 4, {1, 2, 101, 3});
    // Kit record 2 with key 300 and a name with no terminator; record 25 with key 0xFFFF.
    std::memset(file.bytes.data() + 132 + 2 * 12, 'N', InstrumentNameSize);
    // The key follows the 10-byte name, low byte first, so 2C 01 at offsets 166 and 167 is 300.
    file.bytes[132 + 2 * 12 + 10] = 0x2C;
    file.bytes[132 + 2 * 12 + 11] = 0x01;
    file.bytes[132 + 25 * 12 + 10] = 0xFF;
    file.bytes[132 + 25 * 12 + 11] = 0xFF;
    // Record 4's name ends early; the bytes behind its NUL, byte 9 included, are kept as a kit
    // file keeps them.
    std::memcpy(file.bytes.data() + 132 + 4 * 12, "Tom\0\1\2\3\4\5\6", InstrumentNameSize);
    std::memset(file.bytes.data() + 2, 'k', KitNameSize);  // kit name fills its whole field
    file.record(0, 0, 0, 200).raw({'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T',
                                   'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T'});
    // 128 is the first velocity above the range, 127 the last one inside it.
    file.record(0, 0, 1, 128).record(0, 0, 2, 127);
    ASSERT_EQ(load(file.bytes), NoWarning);

    EXPECT_EQ(kitKey(d, 2), 127);
    EXPECT_EQ(kitKey(d, 25), 127);
    EXPECT_EQ(kitKey(d, 3), 38);
    EXPECT_EQ(instrumentName(d, 2), "NNNNNNNNN");
    EXPECT_EQ(std::memcmp(d.tables.drumKit.entries[4].name, "Tom\0\1\2\3\4\5\6", InstrumentNameSize), 0);
    EXPECT_EQ(fixedText(d.values.KitName, KitNameSize).size(), size_t(KitNameSize - 1));
    EXPECT_EQ(patternTitle(d, 0), std::string(19, 'T'));
    EXPECT_EQ(cellAt(d, 0, 0, 0), 127);
    EXPECT_EQ(cellAt(d, 0, 0, 1), 127);
    EXPECT_EQ(cellAt(d, 0, 0, 2), 127);
    EXPECT_EQ(SongLength(d), 2);  // ends at the entry naming pattern 101
    // The entry 3 behind the cut was valid by itself, yet it is cleared with the rest.
    for (int i = 2; i < SongEntries; ++i) EXPECT_EQ(d.tables.songVector[i], 0) << i;
}

// A zero ends the song. If the 7 and 9 behind it stayed in the vector, they would become part of
// the song again as soon as the gap was filled.
TEST_F(WorkFileTest, SongEntriesAfterTheFirstZeroAreCleared)
{
    ASSERT_EQ(load(FileBuilder::header(120, 4, 4, {5, 0, 7, 9}).bytes), NoWarning);
    EXPECT_EQ(d.tables.songVector[0], 5);
    EXPECT_EQ(d.tables.songVector[2], 0);
    EXPECT_EQ(d.tables.songVector[3], 0);
}

// The limits are 8 and 350, with pairs on both sides of each: 7 becomes 8 and 351 becomes 350.
// 65535 shows that the value is read as unsigned; as a signed number it would be -1 and end at 8.
TEST_F(WorkFileTest, TempoIsBroughtIntoRange)
{
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 8}, {7, 8}, {8, 8}, {350, 350}, {351, 350}, {65535, 350}};
    for (const auto& [stored, loaded] : cases) {
        ASSERT_EQ(load(FileBuilder::header(stored).bytes), NoWarning);
        EXPECT_EQ(d.values.Tempo, loaded) << stored;
    }
}

// The signature is judged before the length: a lone '2' is reported as unsigned, but the two bytes
// "20" as a header cut short. A bad division or beat count refuses the whole file, unlike the
// tempo, which is corrected.
TEST_F(WorkFileTest, RefusedFilesLeaveDocumentAsItWas)
{
    fillPreviousDocument();
    const Bytes good = FileBuilder::header().record(0, 0, 0, 1).title("x").bytes;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;  // after "PATH: "
    };
    const char* notSigned = "Starts with neither \"20\" nor \"RV\"";
    std::vector<Case> cases = {
        {"empty file", {}, notSigned},
        {"one byte", {'2'}, notSigned},
        {"wrong signature", FileBuilder::header().bytes, notSigned},
        {"lower-case signature", FileBuilder::header().bytes, notSigned},
        {"division 0", FileBuilder::header(120, 0, 4).bytes, "Division 0 is no grid of steps"},
        {"division 9", FileBuilder::header(120, 9, 4).bytes, "Division 9 is no grid of steps"},
        {"division 32", FileBuilder::header(120, 32, 4).bytes, "Division 32 is no grid of steps"},
        {"beats 0", FileBuilder::header(120, 4, 0).bytes, "Beats per measure 0 is neither 3 nor 4"},
        {"beats 5", FileBuilder::header(120, 4, 5).bytes, "Beats per measure 5 is neither 3 nor 4"},
    };
    // These indices point at the two signature rows above, so a row inserted before them must
    // shift the numbers.
    cases[2].bytes[0] = 'X';
    cases[3].bytes[0] = 'r';
    cases[3].bytes[1] = 'v';
    // The cuts fall into different fields; 747 is one byte short of a full header.
    for (size_t cut : {2u, 100u, 131u, 443u, 743u, 747u})
        cases.push_back({"header cut short", Bytes(good.begin(), good.begin() + long(cut)), "The header is cut short"});
    // Ends before the beats, which leaves 634 of the 636 bytes of an old header.
    FileBuilder oldCut;
    oldCut.raw({'R', 'V'}).text("kit", 16).u16(100).kit().song({}).u16(4);
    cases.push_back({"old header cut short", oldCut.bytes, "The header is cut short"});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew in each round, so a case that does alter the document does not make the later
        // ones fail too.
        const Snapshot before = snapshot();
        testing_support::writeFileBytes(folder.file("song.rvx"), c.bytes);
        const WarningReport warning = LoadWorkFile(d, path("song.rvx"));
        EXPECT_EQ(warning.code, WarningNotAWorkFile);
        EXPECT_EQ(warning.detail, path("song.rvx") + ": " + c.reason);
        expectUnchanged(before);
    }
}

// The largest file the format can need: every cell a record, each followed by a title because
// the patterns alternate. It loads; a byte more is no work file and is refused unread.
TEST_F(WorkFileTest, AFileLargerThanTheFormatCanNeedIsRefused)
{
    // The pattern loop has to be the innermost. As the outermost it would give one title for each
    // pattern, and the file would stay far below the limit.
    FileBuilder file = FileBuilder::header();
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step)
            for (int pattern = 0; pattern < MaxPatterns; ++pattern)
                file.record(uint8_t(pattern), uint8_t(line), uint8_t(step), uint8_t(1 + (line + step) % 127))
                    .title("P" + std::to_string(pattern));
    // Then groove on every pattern and every cell.
    const DocumentPtr grooved = makeStartedDocument();
    for (auto& settings : grooved->tables.groove.patterns) settings.swingAbove = 1;
    std::fill(std::begin(grooved->tables.groove.missingChance), std::end(grooved->tables.groove.missingChance), 1);
    appendGrooveBlock(file.bytes, *grooved, MaxPatterns);
    // Ties the constant to the format: a larger record, title or groove block has to change
    // MaxWorkFileSize too.
    ASSERT_EQ(file.bytes.size(), MaxWorkFileSize);
    ASSERT_EQ(load(file.bytes), NoWarning);
    EXPECT_EQ(patternsInUse(d), MaxPatterns);
    EXPECT_EQ(cellAt(d, 99, 24, 63), 1 + (24 + 63) % 127);
    EXPECT_EQ(patternTitle(d, 42), "P42");
    EXPECT_EQ(std::memcmp(&d.tables.groove, &grooved->tables.groove, sizeof d.tables.groove), 0);

    fillPreviousDocument();
    const Snapshot before = snapshot();
    // One byte over the limit. The reason is then the system's text for EFBIG and not a remark
    // about the content.
    file.raw({0});
    testing_support::writeFileBytes(folder.file("song.rvx"), file.bytes);
    const WarningReport warning = LoadWorkFile(d, path("song.rvx"));
    EXPECT_EQ(warning.code, WarningNotAWorkFile);
    EXPECT_EQ(warning.detail, path("song.rvx") + ": " + std::strerror(EFBIG));
    expectUnchanged(before);
}

// A path that cannot be read as a file gets WarningFileNotFound, apart from WarningNotAWorkFile
// for a file with the wrong content. The document stays as it was in both situations.
TEST_F(WorkFileTest, MissingFileGivesWarning1)
{
    fillPreviousDocument();
    const Snapshot before = snapshot();
    EXPECT_EQ(LoadWorkFile(d, path("nowhere.rvx")).code, WarningFileNotFound);
    EXPECT_EQ(LoadWorkFile(d, folder.path().string()).code, WarningFileNotFound);  // a folder is no file either
    expectUnchanged(before);
}

// The two targets fail for different reasons: in one the parent folder does not exist, in the
// other the name belongs to a folder. Modified has to stay set, or unsaved changes would count as
// stored.
TEST_F(WorkFileTest, SaveFailureWarnsAndKeepsModified)
{
    d.session.Modified = true;
    std::filesystem::create_directory(folder.file("a folder"));
    testing_support::writeFileBytes(folder.file("a folder") / "inside", {1, 2, 3});
    for (const std::string& target : {path("missing/song.rvx"), path("a folder")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(SaveWorkFile(d, target).code, WarningFileNotFound);
        EXPECT_TRUE(d.session.Modified);
    }
    EXPECT_TRUE(testing_support::readFileBytes(folder.file("a folder") / "inside") == (Bytes{1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);  // no temporary left
}

// The old file must survive a failed save in full, so the new bytes may not go straight into
// song.rvx. The header of 748 bytes fits under the limit, while the 1600 records of 4 bytes do
// not.
TEST_F(WorkFileTest, WriteFailingMidwayLeavesOldFileUntouched)
{
    const Bytes old = FileBuilder::header().record(0, 0, 0, 1).title("old").bytes;
    testing_support::writeFileBytes(folder.file("song.rvx"), old);
    usePatterns(2);
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) setCellAt(d, 1, line, step, 9);  // a file of about 7 KB

    // Files may not grow past 2 KB while saving: the write fails after the header.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowers just the soft limit, because an ordinary process could not raise the hard limit
    // again.
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const WarningReport result = SaveWorkFile(d, path("song.rvx"));
    // Put back before the checks, since limit and signal handling apply to the whole test process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.code, WarningFileNotFound);
    EXPECT_TRUE(testing_support::readFileBytes(folder.file("song.rvx")) == old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// The old file is longer than the new one, 5000 bytes against 748, so writing over its beginning
// would leave a tail and the wrong size.
TEST_F(WorkFileTest, SaveReplacesExistingFile)
{
    testing_support::writeFileBytes(folder.file("out.rvx"), Bytes(5000, 0xAA));
    d.session.Modified = true;
    const Bytes out = saved();
    EXPECT_EQ(out.size(), size_t(WorkFileHeaderSize));
    EXPECT_TRUE(d.session.Modified);  // the caller clears it
}

}  // namespace
