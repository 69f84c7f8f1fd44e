#include <gtest/gtest.h>

#include <cstring>

#include "midifile/midi_encoding.h"
#include "midifile/midi_file.h"
#include "midifile/midi_import.h"
#include "midifile/midi_test_support.h"
#include "support/test_support.h"

namespace {

using namespace midi_test;

// Plain values with a defaulted comparison, so whole lists of cells can be compared in one check.
struct Cell {
    int pattern, line, step, velocity;
    bool operator==(const Cell&) const = default;
};

// GoogleTest uses this to print the cells when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Cell& c)
{
    return out << "{" << c.pattern << "," << c.line << "," << c.step << "," << c.velocity << "}";
}

// Lists the nonzero cells by pattern, then line, then step. Expected lists have to be written in
// that order, not in the order of the notes in time.
std::vector<Cell> filledCells(const Document& d)
{
    std::vector<Cell> cells;
    for (int p = 0; p < MaxPatterns; ++p)
        for (int l = 0; l < LinesPerPattern; ++l)
            for (int s = 0; s < StepsPerLine; ++s)
                if (const int v = cellAt(d, p, l, s)) cells.push_back({p, l, s, v});
    return cells;
}

// A note-on of key 35 + line on channel 10 (keys of makeDocument), at an absolute tick.
struct Note {
    uint32_t tick;
    int line;
    uint8_t velocity = 100;
};

// Turns absolute ticks into the deltas a track stores: notes at 384 and 390 are written as 384 and
// 6. Notes must be given in ascending order, because the unsigned subtraction would wrap. The
// default status is a note-on for channel 10.
Bytes noteTrack(std::initializer_list<Note> notes, uint8_t status = 0x99)
{
    Bytes events;
    uint32_t at = 0;
    for (const Note& n : notes) {
        addEvent(events, n.tick - at, {status, uint8_t(FirstTableKey + n.line), n.velocity});
        at = n.tick;
    }
    // The end-of-track event, with a delta of 0.
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return trackChunk(events);
}

// Works like noteTrack for meta events. The bytes given begin with the event's type and length;
// the leading 0xFF is added here.
Bytes metaTrack(std::initializer_list<std::pair<uint32_t, Bytes>> metas)
{
    Bytes events;
    uint32_t at = 0;
    for (const auto& [tick, meta] : metas) {
        appendVarLen(events, tick - at);
        events.push_back(0xFF);
        events.insert(events.end(), meta.begin(), meta.end());
        at = tick;
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return trackChunk(events);
}

// The denominator is stored as a power of two, so 3 and 2 mean 3/4, and 6 and 3 below mean 6/8.
const Bytes TimeSignature34{0x58, 0x04, 0x03, 0x02, 0x18, 0x08};
const Bytes TimeSignature68{0x58, 0x04, 0x06, 0x03, 0x18, 0x08};

class MidiImportTest : public ::testing::Test {
protected:
    int import(const Bytes& bytes, ImportSettings settings, const UnknownKeyAnswer& answer = {})
    {
        auto file = openMidiBytes(bytes);
        EXPECT_TRUE(file);
        return file && !importMidiRecord(*d, *file, settings, answer) ? 1 : 0;
    }
    DocumentPtr d = makeDocument();
};

TEST_F(MidiImportTest, SettingsChecksOfTheDialog)
{
    // Leaves three free patterns: measures 1 to 3 or 0 to 2 fit, and 1 to 4 is one too many.
    setPatternsInUse(*d, 97);
    const struct {
        ImportSettings settings;
        Warning warning;
    } cases[] = {
        {{3, 2, 10, false}, WarningNothingToImport},
        {{1, 4, 10, false}, WarningNoFreePatterns},           // counted even when the import would replace them
        {{0, 0xFFFFFFFF, 10, false}, WarningNoFreePatterns},  // no wrap-around of the count
        {{1, 3, 0, false}, WarningImportChannel},
        {{1, 3, 17, true}, WarningImportChannel},
        {{1, 3, 16, true}, NoWarning},
        {{0, 2, 1, false}, NoWarning},
    };
    for (const auto& c : cases)
        EXPECT_EQ(importSettingsWarning(*d, c.settings), c.warning)
            << c.settings.ImportFrom << ".." << c.settings.ImportTo;
    EXPECT_EQ(warningText(*d, importSettingsWarning(*d, {1, 4, 10, false})), "You have only 3 free Patterns!");
}

TEST_F(MidiImportTest, MeasuresAndRounding)
{
    // 4/4 at division 96: tick 384 is step 0 of the second measure, 390 its step 1; each delta
    // is rounded by itself (1.5 steps give 2), so the errors add up.
    ASSERT_EQ(import(midiFile(0, 96, {noteTrack({{384, 0}, {390, 1}})}), {1, 2, 10, false}), 1);
    EXPECT_EQ(filledCells(*d), (std::vector<Cell>{{1, 0, 0, 100}, {1, 1, 1, 100}}));
    EXPECT_EQ(d->values.Division, 16);

    d = makeDocument();
    ASSERT_EQ(import(midiFile(0, 96, {noteTrack({{9, 0}, {18, 1}, {27, 2}, {36, 3}})}), {1, 1, 10, false}), 1);
    EXPECT_EQ(filledCells(*d), (std::vector<Cell>{{0, 0, 2, 100}, {0, 1, 4, 100}, {0, 2, 6, 100}, {0, 3, 8, 100}}));
}

TEST_F(MidiImportTest, TimeSignatureTempoAndRange)
{
    // 3/4 makes measures of 48 steps; a later measure beyond ImportTo ends the track.
    const Bytes file = midiFile(1, 96,
                                {metaTrack({{0, TimeSignature34}, {0, {0x51, 0x03, 0x07, 0xA1, 0x20}}}),
                                 noteTrack({{0, 0}, {288, 1}, {300, 2}, {576, 3}})});
    ASSERT_EQ(import(file, {1, 2, 10, false}), 1);
    EXPECT_EQ(d->values.BeatsPerMeasure, 3);
    EXPECT_EQ(d->values.Tempo, 120);
    EXPECT_EQ(filledCells(*d), (std::vector<Cell>{{0, 0, 0, 100}, {1, 1, 0, 100}, {1, 2, 2, 100}}));

    // From measure 2: measure 1 and its 3/4 are ignored, so measures stay 64 steps long and
    // the notes at steps 48 and 50 still lie in measure 1.
    d->values.BeatsPerMeasure = 4;
    d->session.NextPatternNumber = 3;  // as after the first import
    ASSERT_EQ(import(file, {2, 3, 10, false}), 1);
    EXPECT_EQ(d->values.BeatsPerMeasure, 4);
    EXPECT_EQ(filledCells(*d), (std::vector<Cell>{{0, 3, 32, 100}}));

    // 6/8 counts as 4 beats; a tempo of 0 is skipped, not divided by.
    d->values.BeatsPerMeasure = 3;
    const Bytes odd =
        midiFile(0, 96, {metaTrack({{0, TimeSignature68}, {0, {0x51, 0x03, 0, 0, 0}}, {0, {0x51, 0x01, 0x07}}})});
    ASSERT_EQ(import(odd, {1, 1, 10, false}), 1);
    EXPECT_EQ(d->values.BeatsPerMeasure, 4);
    EXPECT_EQ(d->values.Tempo, 120);
    // A tempo the control bar cannot show is kept inside 8..350.
    ASSERT_EQ(import(midiFile(0, 96, {metaTrack({{0, {0x51, 0x03, 0, 0, 1}}})}), {1, 1, 10, false}), 1);
    EXPECT_EQ(d->values.Tempo, MaxTempo);
}

TEST_F(MidiImportTest, WhichNotesAreTaken)
{
    Bytes events;
    addEvent(events, 0, {0x99, 35, 0});   // velocity 0: no note
    addEvent(events, 0, {0x98, 36, 90});  // another channel
    addEvent(events, 0, {0x89, 37, 90});  // note-off
    addEvent(events, 0, {0x99, 38, 70});
    addEvent(events, 0, {0x99, 20, 70});   // below the table: dropped without a question
    addEvent(events, 0, {0x99, 120, 70});  // above it
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    // Format 1: a later track on the same key and step overwrites the earlier one.
    const Bytes file = midiFile(1, 96, {trackChunk(events), noteTrack({{0, 3, 20}})});
    int asked = 0;
    ASSERT_EQ(import(file, {1, 1, 10, false}, [&](int) { return ++asked, 0; }), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(filledCells(*d), (std::vector<Cell>{{0, 3, 0, 20}}));
}

TEST_F(MidiImportTest, UnknownKeysAreAskedOncePerImport)
{
    setKitKey(*d, 5, 90);  // key 40 (line 5's) has no line any more
    RebuildKeyLineTable(*d);
    const Bytes file = midiFile(0, 96, {noteTrack({{0, 5}, {24, 5}, {48, 5}})});
    std::vector<int> asked;
    // One answer for each of the five imports below, taken in turn.
    const std::vector<int> answers{SkippedKeyLine, 7, -1, 25, 40};
    size_t next = 0;
    const UnknownKeyAnswer answer = [&](int key) { return asked.push_back(key), answers[next++]; };

    ASSERT_EQ(import(file, {1, 1, 10, false}, answer), 1);  // Cancel: every note of the key dropped
    EXPECT_EQ(asked, std::vector<int>{40});
    EXPECT_TRUE(filledCells(*d).empty());
    EXPECT_EQ(lineOfKey(*d, 40), NoLine);  // the answer lasts one import

    ASSERT_EQ(import(file, {1, 1, 10, false}, answer), 1);  // answered with line 7
    EXPECT_EQ(filledCells(*d), (std::vector<Cell>{{0, 7, 0, 100}, {0, 7, 4, 100}, {0, 7, 8, 100}}));

    for (int n = 0; n < 3; ++n) {  // answers that name no line skip the key
        ASSERT_EQ(import(file, {1, 1, 10, false}, answer), 1);
        EXPECT_TRUE(filledCells(*d).empty());
    }
    // Five imports of three notes each asked five times, so the question goes by key and not by
    // note.
    EXPECT_EQ(asked.size(), 5u);
}

TEST_F(MidiImportTest, TheKeysToAskAreKnownBeforeTheImportChangesAnything)
{
    for (const int line : {5, 6, 8}) setKitKey(*d, line, uint16_t(90 + line));  // keys 40, 41, 43 lose their line
    RebuildKeyLineTable(*d);
    setCellAt(*d, 0, 1, 1, 77);
    // 3/4 ends measure 1 at tick 288, so key 43 there lies outside the import; under 4/4 it would
    // not. Key 40 on channel 9 and the known key 42 are not asked either.
    const Bytes file = midiFile(1, 96,
                                {metaTrack({{0, TimeSignature34}}), noteTrack({{0, 6}, {24, 5}, {48, 6}, {288, 8}}),
                                 noteTrack({{0, 5}, {24, 7}}), noteTrack({{0, 5}}, 0x98)});
    testing_support::TemporaryFolder folder;
    const auto path = folder.file("keys.mid");
    testing_support::writeFileBytes(path, file);
    const ImportSettings settings{1, 1, 10, false};
    const auto before = std::make_unique<Document>(*d);

    const MidiImportSource source = openMidiImport(path.string());
    const std::vector<int> listed = unknownImportKeys(*d, source, settings);
    EXPECT_EQ(listed, (std::vector<int>{41, 40}));
    EXPECT_EQ(std::memcmp(&before->tables, &d->tables, sizeof(DocumentTables)), 0);
    EXPECT_EQ(d->values.BeatsPerMeasure, before->values.BeatsPerMeasure);

    // The import asks exactly those, in that order.
    std::vector<int> asked;
    ASSERT_FALSE(importMidiSource(*d, source, settings, [&](int key) { return asked.push_back(key), 2; }));
    EXPECT_EQ(asked, listed);

    // Nothing to ask where the import would refuse the file, or for a file it cannot read.
    d->values.Division = 8;
    EXPECT_TRUE(unknownImportKeys(*d, source, {1, 1, 10, true}).empty());
    const MidiImportSource absent = openMidiImport(folder.file("absent.mid").string());
    EXPECT_TRUE(unknownImportKeys(*d, absent, settings).empty());
    EXPECT_EQ(importMidiSource(*d, absent, settings, {}).code, WarningFileNotFound);
}

TEST_F(MidiImportTest, ReplacingImportIsPurgedAndMarkedModified)
{
    d->session.Modified = false;
    d->session.DocumentPath = "/x/old.rvx";
    setFixedText(d->session.DocumentName, DocumentNameSize, "old.rvx");
    setCellAt(*d, 0, 9, 9, 9);
    setPatternTitle(*d, 0, "Old");
    const ImportSettings settings{1, 8, 10, false};
    ASSERT_EQ(import(midiFile(0, 96, {noteTrack({{0, 0}, {384 + 24, 1}})}), settings), 1);
    finishMidiImport(*d, settings);
    EXPECT_EQ(patternsInUse(*d), 2);
    EXPECT_EQ(d->session.NextPatternNumber, 3);
    EXPECT_TRUE(d->session.Modified);
    EXPECT_TRUE(d->session.DocumentPath.empty());
    EXPECT_EQ(patternTitle(*d, 0), UntitledTitle);
    EXPECT_EQ(filledCells(*d), (std::vector<Cell>{{0, 0, 0, 100}, {1, 1, 4, 100}}));
}

TEST_F(MidiImportTest, AppendFollowsThePatternsInUse)
{
    d->values.Division = 16;
    setPatternsInUse(*d, 2);
    d->session.NextPatternNumber = 3;
    setCellAt(*d, 0, 0, 0, 40);
    setCellAt(*d, 1, 0, 0, 50);
    const ImportSettings settings{1, 3, 10, true};
    ASSERT_EQ(import(midiFile(0, 96, {noteTrack({{768, 2}})}), settings), 1);  // the third measure only
    EXPECT_EQ(filledCells(*d), (std::vector<Cell>{{0, 0, 0, 40}, {1, 0, 0, 50}, {4, 2, 0, 100}}));
    finishMidiImport(*d, settings);
    EXPECT_EQ(patternsInUse(*d), 3);  // the empty ones in between are purged
    EXPECT_EQ(filledCells(*d), (std::vector<Cell>{{0, 0, 0, 40}, {1, 0, 0, 50}, {2, 2, 0, 100}}));
}

TEST_F(MidiImportTest, FailedImportsLeaveTheDocumentAsItWas)
{
    setCellAt(*d, 0, 1, 1, 77);
    d->values.Division = 8;
    d->session.DocumentPath = "/x/kept.rvx";
    auto before = std::make_unique<Document>(*d);
    testing_support::TemporaryFolder folder;
    const auto notMidi = folder.file("not.mid");
    testing_support::writeFileBytes(notMidi, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const auto smpte = folder.file("smpte.mid");
    testing_support::writeFileBytes(smpte, midiFile(0, 0xE728, {noteTrack({{0, 0}})}));
    const auto noDivision = folder.file("zero.mid");
    testing_support::writeFileBytes(noDivision, midiFile(0, 0, {noteTrack({{0, 0}})}));
    const auto good = folder.file("good.mid");
    testing_support::writeFileBytes(good, midiFile(0, 96, {noteTrack({{0, 0}})}));

    const struct {
        std::string path;
        bool append;
        Warning warning;
    } cases[] = {
        {folder.file("absent.mid").string(), false, WarningFileNotFound},
        {notMidi.string(), false, WarningFileNotFound},
        {smpte.string(), false, WarningFileNotFound},
        {noDivision.string(), false, WarningFileNotFound},
        {good.string(), true, WarningAppendDivision},
    };
    for (const auto& c : cases) {
        const WarningReport warning = ImportMidiFile(*d, c.path, {1, 2, 10, c.append}, {});
        EXPECT_EQ(warning.code, c.warning) << c.path;
        EXPECT_EQ(warning.detail.empty(), c.warning == WarningAppendDivision) << c.path;
        if (!warning.detail.empty()) {
            EXPECT_TRUE(warning.detail.starts_with(c.path + ": ")) << warning.detail;
        }
        EXPECT_EQ(std::memcmp(&before->tables, &d->tables, sizeof(DocumentTables)), 0) << c.path;
        EXPECT_EQ(d->values.Division, 8);
        EXPECT_EQ(d->session.DocumentPath, "/x/kept.rvx");
    }
}

}  // namespace
