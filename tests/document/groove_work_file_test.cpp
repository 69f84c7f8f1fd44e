/*
 * Checks how groove is kept in the work file: in a block after the note records, made of 24-byte
 * chunks with a marker byte and 23 data bytes. A reader that knows no groove must take each chunk
 * for a record outside the limits and its title. Documents are encoded, read back by the loader
 * and by a small plain reader, and compared with the same document encoded without groove. For
 * damage, a test unpacks the chunks into one stream, changes it, renews the checksum where wanted
 * and packs it again; the loader must then warn and give up the groove.
 */
#include "document_fixture.h"

#include <zlib.h>

#include <cstring>
#include <functional>

#include "document/groove_edit.h"
#include "document/groove_store.h"
#include "document/warnings.h"
#include "document/work_file.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::TemporaryFolder;

// A reader of the work file as the format was always read, byte by byte, knowing nothing of
// groove: after a record whose pattern index differs from the previous one (255 at the start)
// come 20 title bytes; a record outside the limits is skipped with the title that follows it.
// Whether a skipped record then counts as the previous pattern is not fixed by the format, so
// both readings are kept.
struct PlainReading {
    Bytes header;  // signature to BeatsPerMeasure
    Bytes cells = Bytes(PatternStoreSize, 0);
    Bytes titles;
    // Holds the highest index while records are read and is raised by one at the end. A file with
    // a full header and no records thus reads as one pattern, while one cut short in its header
    // stays at 0.
    int patternsInUse = 0;
    bool operator==(const PlainReading&) const = default;
};

PlainReading readPlainly(const Bytes& file, bool skippedRecordIsPrevious)
{
    PlainReading reading;
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        Bytes title(TitleSize, 0);
        // Patterns without a record keep this title, padded with zeros to the size of the field.
        std::memcpy(title.data(), UntitledTitle, std::strlen(UntitledTitle));
        reading.titles.insert(reading.titles.end(), title.begin(), title.end());
    }
    size_t at = 0;
    const auto readByte = [&](uint8_t& byte) {
        if (at >= file.size()) return false;
        byte = file[at++];
        return true;
    };
    for (; at < size_t(WorkFileHeaderSize);) {
        uint8_t byte;
        if (!readByte(byte)) return reading;
        reading.header.push_back(byte);
    }
    // No pattern within the limits has index 255, so the first valid record is sure to be followed
    // by a title.
    int previous = 255;
    for (;;) {
        uint8_t record[4];
        bool whole = true;
        // Once a byte is missing the && stops further reads, so an incomplete record at the end is
        // dropped.
        for (uint8_t& byte : record) whole = whole && readByte(byte);
        if (!whole) break;
        const int pattern = record[0], line = record[1], step = record[2];
        const bool inLimits = pattern < MaxPatterns && line < LinesPerPattern && step < StepsPerLine;
        // This comes before the limits are applied, because the title after a skipped record has
        // to be read past as well; otherwise the next record would start 20 bytes too early. A
        // chunk of the block is used up exactly here: 4 bytes as the record and 20 as the title.
        if (pattern != previous) {
            uint8_t title[TitleSize];
            bool read = true;
            for (uint8_t& byte : title) read = read && readByte(byte);
            if (!read) break;
            if (inLimits) std::memcpy(&reading.titles[size_t(pattern) * TitleSize], title, TitleSize);
            // With the flag set, a chunk's marker becomes the previous pattern. Two equal markers
            // in a row would then leave out the title and turn 20 data bytes into records, so
            // neighbouring chunks need different markers.
            if (inLimits || skippedRecordIsPrevious) previous = pattern;
        }
        if (!inLimits) continue;
        reading.patternsInUse = std::max(reading.patternsInUse, pattern);
        reading.cells[size_t(pattern) * PatternBytes + size_t(line) * StepsPerLine + size_t(step)] = record[3];
    }
    reading.patternsInUse += 1;
    return reading;
}

// Every groove field away from its default, over patterns 0 and 2.
void setEveryGrooveField(Document& d)
{
    // Fields with a limit mostly get the limit itself, and the cells and lines include the
    // outermost ones, 0, 24 and step 63, so a range or index that is off by one shows in the round
    // trip.
    setPatternSwing(d, 0, 667);
    setHumanizeTime(d, 0, engine::MaxHumanizeTimeMs);
    setHumanizeVelocity(d, 0, engine::MaxHumanizeVelocity);
    setLineOffset(d, 0, 0, -engine::MaxLineOffsetMs);
    setLineOffset(d, 0, 24, engine::MaxLineOffsetMs);
    setLineMuted(d, 0, 3, true);
    setLineSoloed(d, 0, 3, true);
    setLineSoloed(d, 0, 24, true);
    setCellProbability(d, 0, 0, 0, 1);
    setCellProbability(d, 0, 24, 63, 57);
    setCellRatchet(d, 0, 24, 63, engine::MaxRatchet);
    setCellCondition(d, 0, 5, 7, {8, 8});
    setCellCondition(d, 2, 1, 2, {3, 5});
    setPatternSwing(d, 2, engine::MaxSwing);
    setGrooveSeed(d, 0xDEADBEEF);
}

// Patterns 0..count-1 in use, with a note and a title in each of `marked`.
void useMarkedPatterns(Document& d, int count, std::initializer_list<int> marked)
{
    // The count is set apart from the notes, so patterns can be in use without any. Pattern 99
    // gets its note at step 99 % 64 = 35 with value 100; the + 1 matters for pattern 0, whose cell
    // would otherwise be 0 and so empty.
    setPatternsInUse(d, count);
    d.session.NextPatternNumber = count + 1;
    for (int pattern : marked) {
        setCellAt(d, pattern, 0, pattern % StepsPerLine, uint8_t(pattern + 1));
        setPatternTitle(d, pattern, "P" + std::to_string(pattern));
    }
}

class GrooveWorkFileTest : public DocumentTest {
protected:
    TemporaryFolder folder;

    std::string path(const std::string& name = "song.rvx") const { return folder.file(name).string(); }
    // The document as start-up leaves it again.
    void restart()
    {
        // Resets the fixture's document in place, so one test can build several documents in turn.
        // Of the session just the next pattern number is put back.
        const auto fresh = makeStartedDocument();
        std::memcpy(&d.tables, &fresh->tables, sizeof d.tables);
        d.values = fresh->values;
        d.session.NextPatternNumber = fresh->session.NextPatternNumber;
        d.history.clear();
    }
    Bytes groovelessBytes()
    {
        // Works on a copy, so the fixture's document keeps its groove. The grooved file must begin
        // with these bytes, and their size is where its block starts.
        const auto copy = makeStartedDocument();
        std::memcpy(&copy->tables, &d.tables, sizeof d.tables);
        copy->values = d.values;
        clearAllGroove(*copy);
        return encodeWorkFile(*copy);
    }
    // Loads `bytes` into a fresh document; the groove warning goes to `notice`.
    DocumentPtr loaded(const Bytes& bytes, WarningReport& notice)
    {
        testing_support::writeFileBytes(folder.file("in.rvx"), bytes);
        auto back = makeStartedDocument();
        // Damaged groove is no failed load: the returned code must be NoWarning even when `notice`
        // carries a warning.
        EXPECT_EQ(LoadWorkFile(*back, path("in.rvx"), &notice).code, NoWarning);
        return back;
    }
    static bool sameGroove(const Document& a, const Document& b)
    {
        // Compares the whole block, so groove left on a pattern that the file does not hold counts
        // as a difference too.
        return std::memcmp(&a.tables.groove, &b.tables.groove, sizeof a.tables.groove) == 0;
    }
};

// Documents with groove; each is saved with and without it.
struct GroovedDocument {
    const char* name;
    std::function<void(Document&)> build;
};

TEST_F(GrooveWorkFileTest, PlainReaderLoadsGroovedFileAsWithoutGroove)
{
    const GroovedDocument cases[] = {
        {"notes in three patterns, groove on two and on an empty one between",
         [](Document& d) {
             useMarkedPatterns(d, 5, {0, 3, 4});
             setCellAt(d, 4, 24, 63, 127);
             d.tables.songVector[0] = 1;
             d.tables.songVector[1] = 5;
             // Pattern 1 has no notes but lies below pattern 4, the last with notes, so its swing
             // belongs in the file.
             setPatternSwing(d, 1, 600);
             setCellRatchet(d, 4, 24, 63, 3);
             setLineOffset(d, 0, 2, -7);
             newGrooveVariation(d);
         }},
        {"groove but no cells", [](Document& d) { setHumanizeTime(d, 0, 5); }},
        {"the block right after pattern 100",
         [](Document& d) {
             // Index 99 makes the first marker follow the highest valid pattern index. The loop
             // then gives groove to 25 x 64 = 1600 cells; at 5 bytes each they need more than 340
             // chunks, more than one byte can number, so the markers have to repeat without two
             // equal ones meeting.
             useMarkedPatterns(d, MaxPatterns, {0, 11, 22, 33, 44, 55, 66, 77, 88, 99});
             for (int line = 0; line < LinesPerPattern; ++line)
                 for (int step = 0; step < StepsPerLine; ++step) setCellProbability(d, 99, line, step, 1 + step);
         }},
        {"every field",
         [](Document& d) {
             // Pattern 2 needs its note: groove beyond the last pattern with notes is not written,
             // and setEveryGrooveField puts some there.
             useMarkedPatterns(d, 3, {2});
             setEveryGrooveField(d);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.build(d);
        // Without groove there would be no block, and the comparisons below would prove nothing.
        ASSERT_TRUE(documentHasGroove(d));
        const Bytes grooved = encodeWorkFile(d);
        const Bytes plain = groovelessBytes();
        ASSERT_GT(grooved.size(), plain.size());
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), grooved.begin())) << "the block only follows the records";
        for (const bool skippedIsPrevious : {true, false}) {
            const PlainReading reading = readPlainly(grooved, skippedIsPrevious);
            // Both files go through the same reader, so a chunk taken for a valid record would
            // show in the cells, the titles or the count.
            EXPECT_TRUE(reading == readPlainly(plain, skippedIsPrevious))
                << "skipped is previous " << skippedIsPrevious;
            EXPECT_EQ(reading.patternsInUse, readPlainly(plain, skippedIsPrevious).patternsInUse);
        }
        // Our reader takes the same cells, titles and count, and the groove too.
        WarningReport notice;
        const auto back = loaded(grooved, notice);
        EXPECT_EQ(notice.code, NoWarning) << notice.detail;
        const PlainReading reading = readPlainly(plain, true);
        EXPECT_EQ(patternsInUse(*back), reading.patternsInUse);
        EXPECT_EQ(Bytes(back->tables.patternStore, back->tables.patternStore + PatternStoreSize), reading.cells);
        EXPECT_TRUE(sameGroove(*back, d));
    }
}

TEST_F(GrooveWorkFileTest, DocumentWithoutGrooveWritesTheSameBytesWhateverItsSeed)
{
    usePatterns(2);
    markPattern(1, "One");
    const Bytes before = encodeWorkFile(d);
    // A seed alone is not groove, so no block is written for it.
    setGrooveSeed(d, 77);
    EXPECT_FALSE(documentHasGroove(d));
    EXPECT_EQ(encodeWorkFile(d), before);
    // Groove only on a pattern the file drops (beyond the last one with notes) writes no block.
    usePatterns(4);
    setPatternSwing(d, 3, 600);
    // Patterns 2 and 3 have no notes, so the records end at pattern 1 and the higher count leaves
    // no trace in the file either.
    EXPECT_EQ(encodeWorkFile(d), before);
}

TEST_F(GrooveWorkFileTest, EveryGrooveFieldRoundTrips)
{
    useMarkedPatterns(d, 3, {2});
    setEveryGrooveField(d);
    WarningReport notice;
    const auto back = loaded(encodeWorkFile(d), notice);
    EXPECT_EQ(notice.code, NoWarning);
    EXPECT_TRUE(sameGroove(*back, d));
    // Equal bytes would also result if a setter had dropped or cut a value before saving. These
    // literals pin what was asked for, and with it the limits of 20 ms and ratchet 4.
    EXPECT_EQ(patternSwing(*back, 0), 667);
    EXPECT_EQ(lineOffsetMs(*back, 0, 0), -20);
    EXPECT_TRUE(lineMuted(*back, 0, 3) && lineSoloed(*back, 0, 3));
    EXPECT_EQ(cellProbability(*back, 0, 24, 63), 57);
    EXPECT_EQ(cellRatchet(*back, 0, 24, 63), 4);
    EXPECT_EQ(cellCondition(*back, 2, 1, 2).loop, 3);
    EXPECT_EQ(cellCondition(*back, 2, 1, 2).everyLoops, 5);
    EXPECT_EQ(grooveSeed(*back), 0xDEADBEEFu);
    // A file without groove takes the groove away again.
    testing_support::writeFileBytes(folder.file("plain.rvx"), groovelessBytes());
    // This loads into a document that still has groove, so the loader must remove the old groove
    // and seed when the file brings none.
    ASSERT_EQ(LoadWorkFile(*back, path("plain.rvx")).code, NoWarning);
    EXPECT_FALSE(documentHasGroove(*back));
    EXPECT_EQ(grooveSeed(*back), 0u);
}

// The chunks' 23 data bytes as one stream, and back.
Bytes streamOf(const Bytes& file, size_t blockAt)
{
    // Leaves out the marker of each chunk and an incomplete chunk at the end. The padding of the
    // last chunk stays in, so the stream's length is a multiple of 23.
    Bytes stream;
    for (size_t at = blockAt; at + 24 <= file.size(); at += 24)
        stream.insert(stream.end(), &file[at + 1], &file[at + 24]);
    return stream;
}
Bytes withStream(Bytes file, size_t blockAt, const Bytes& stream)
{
    // Replaces the data bytes and leaves the markers as they are. Each pass copies a full 23
    // bytes, so `stream` must keep the length that streamOf gave it.
    for (size_t chunk = 0; chunk * 23 < stream.size(); ++chunk)
        std::memcpy(&file[blockAt + chunk * 24 + 1], &stream[chunk * 23], 23);
    return file;
}
void resign(Bytes& stream)
{
    // The signature is at 0, the version at 4, the payload length at 5, the checksum at 9 and the
    // payload from 13 on. The checksum is taken over as many bytes as the stream now states, so a
    // changed length must still fit the stream.
    uint32_t length;
    std::memcpy(&length, &stream[5], 4);
    const uint32_t crc = uint32_t(crc32(0, &stream[13], length));
    std::memcpy(&stream[9], &crc, 4);
}

TEST_F(GrooveWorkFileTest, DamagedBlockLoadsEverythingElseWithAWarning)
{
    usePatterns(2);
    markPattern(0, "Zero");
    markPattern(1, "One");
    d.tables.songVector[0] = 2;
    // One pattern with settings, one cell: the payload is seed, 1, pattern 1 and its 53 bytes,
    // then the count 1 and the cell. Stream offsets: payload at 13, swing at 19, first line
    // offset at 22, first line flags at 47, the cell at 76 (missing chance 79, repeat 80).
    setPatternSwing(d, 1, 700);
    setCellProbability(d, 1, 0, 1, 50);
    // The 53 bytes are 3 settings, 25 line offsets and 25 line flags; the count takes 4 bytes and
    // the cell 5. The payload is thus 4 + 1 + 1 + 53 + 4 + 5 = 68 bytes and the stream 13 + 68 =
    // 81, padded to four chunks of 23, or 92.
    const Bytes good = encodeWorkFile(d);
    const size_t blockAt = groovelessBytes().size();
    const Bytes stream = streamOf(good, blockAt);
    // Swing is stored less 500, so 700 gives 200. The two checks confirm the offsets that the
    // cases below rely on.
    ASSERT_EQ(stream[19], 200);
    ASSERT_EQ(stream[79], 50);
    const auto restreamed = [&](size_t at, uint8_t value, bool sign) {
        // With `sign` the checksum fits the change, so the loader has to find the bad value
        // itself; without it, the length or the checksum must give the damage away.
        Bytes changed = stream;
        changed[at] = value;
        if (sign) resign(changed);
        return withStream(good, blockAt, changed);
    };
    struct Damage {
        const char* name;
        Bytes file;
        const char* reason;
        bool restIntact = true;  // a reader of any kind takes the broken chunk's data as records
    };
    Bytes swapped = good;
    std::swap(swapped[blockAt], swapped[blockAt + 24]);
    Bytes repeatedMarker = good;
    // After two equal markers, a reader that counts a skipped record as the previous pattern
    // expects no title, so the rest of the second chunk is read as records.
    repeatedMarker[blockAt + 24] = repeatedMarker[blockAt];
    // A length of 200 needs 213 stream bytes where 92 exist, and resign would read past them, so
    // that case stays unsigned. Length 67 still needs four chunks, so the payload ends inside its
    // cell; 44 needs three, so one is left over. Swing 251 stands for 751, or 75.1 %, and missing
    // chance 100 for probability 0.
    const Damage cases[] = {
        {"a payload byte flipped", restreamed(20, 3, false), "checksum"},
        {"unknown version", restreamed(4, 2, true), "version 2"},
        {"no signature", restreamed(0, 'X', true), "signature"},
        {"length beyond the chunks", restreamed(5, 200, false), "cut short"},
        {"length short of the data", restreamed(5, uint8_t(stream[5] - 1), true), "ends inside"},
        {"length a chunk short", restreamed(5, uint8_t(stream[5] - 24), true), "length"},
        {"cut short inside a chunk", Bytes(good.begin(), good.end() - 30), "cut short"},
        {"last chunk gone", Bytes(good.begin(), good.end() - 24), "cut short"},
        {"swing above 75 %", restreamed(19, 251, true), "swing"},
        {"line offset beyond 20 ms", restreamed(22, 21, true), "line offset"},
        {"unknown line flag", restreamed(47, 4, true), "line flags"},
        {"probability 0 %", restreamed(79, 100, true), "missing chance"},
        {"condition loop beyond its count", restreamed(80, uint8_t(engine::packRepeat(1, 3, 2)), true), "condition"},
        {"cell of pattern 101", restreamed(76, 100, true), "pattern"},
        {"chunks out of order", swapped, "order", false},
        {"a chunk without its data", repeatedMarker, "lacks", false},
    };
    const auto plainDoc = [&] {
        // The measure for what damage must leave intact: the same document loaded from a file
        // without the block.
        WarningReport none;
        return loaded(groovelessBytes(), none);
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WarningReport notice;
        const auto back = loaded(c.file, notice);
        EXPECT_EQ(notice.code, WarningGrooveDamaged);
        EXPECT_NE(notice.detail.find(path("in.rvx")), std::string::npos) << notice.detail;
        EXPECT_NE(notice.detail.find(c.reason), std::string::npos) << notice.detail;
        // A damaged block is refused whole. Swing, for example, is read before a bad cell is met,
        // and it must not remain.
        EXPECT_FALSE(documentHasGroove(*back));
        EXPECT_EQ(grooveSeed(*back), 0u);
        if (!c.restIntact) continue;
        EXPECT_EQ(std::memcmp(back->tables.patternStore, plainDoc->tables.patternStore, PatternStoreSize), 0);
        EXPECT_EQ(std::memcmp(back->tables.patternNames, plainDoc->tables.patternNames, sizeof d.tables.patternNames),
                  0);
        EXPECT_EQ(std::memcmp(back->tables.songVector, plainDoc->tables.songVector, SongEntries), 0);
        EXPECT_EQ(patternsInUse(*back), 2);
    }
}

}  // namespace
