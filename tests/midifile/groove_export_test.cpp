/*
 * Exports documents with groove to MIDI and reads the notes back to check when they start, when
 * they end and how loud they are. A test sets cells and groove on the fixture's document, runs the
 * format 0 or format 1 export, and has the bytes decoded into one sorted list of notes. Expected
 * times are in ticks: with a time base of 120 and a division of 4, a step is 30 ticks and a
 * measure of 16 steps is 480. Groove settings stay in the document until changed, so tests that
 * loop over cases reset or overwrite them each time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "document/groove_edit.h"
#include "midifile/midi_file.h"
#include "midifile/midi_test_support.h"
#include "midifile/song_export.h"
#include "support/test_support.h"

namespace {

using namespace midi_test;

// The defaulted comparison goes through the members in order, so sorting puts notes by start, then
// end, key and velocity. It also supplies the equality that lets whole lists be compared.
struct Note {
    uint32_t on;
    uint32_t off;
    uint8_t key;
    uint8_t velocity;
    auto operator<=>(const Note&) const = default;
};

// The notes of every track of a file, in start order. A note-on of a key whose last note still
// sounds fails the test, as does a track that runs past `songTicks`.
std::vector<Note> notesOf(const Bytes& bytes, uint32_t songTicks)
{
    auto file = openMidiBytes(bytes);
    EXPECT_TRUE(file);
    if (!file) return {};
    std::vector<Note> notes;
    for (uint32_t index = 0; index < file->trackCount; ++index) {
        auto track = OpenTrack(*file, index);
        // Holds indices and not pointers, because `notes` may move its elements as it grows.
        std::map<uint8_t, size_t> sounding;  // key -> its note in `notes`
        uint32_t tick = 0;
        MidiEvent event;
        for (bool ended = false; !ended;) {
            ended = ReadEvent(*track, event);
            // The delta is added before the event is examined, so the time of skipped events and
            // of the last one counts too. `tick` therefore finishes at the true end of the track.
            tick += event.delta;
            if (event.kind != MidiChannelEvent) continue;
            const uint8_t key = event.data[0];
            // Velocity alone separates a start from an end: every channel event with a velocity of
            // 0 is read as the end of its key.
            if (event.data[1] != 0) {
                EXPECT_FALSE(sounding.contains(key)) << "key " << int(key) << " starts again at " << tick;
                sounding[key] = notes.size();
                notes.push_back({tick, tick, key, event.data[1]});
            } else if (sounding.contains(key)) {
                notes[sounding[key]].off = tick;
                sounding.erase(key);
            } else {
                ADD_FAILURE() << "key " << int(key) << " ends unstarted at " << tick;
            }
        }
        EXPECT_TRUE(sounding.empty()) << "track " << index;
        EXPECT_LE(tick, songTicks) << "track " << index;
        EndTrack(std::move(track));
    }
    // Tracks are read one after another; sorting merges them, which makes a format 1 file
    // comparable with a format 0 one.
    std::sort(notes.begin(), notes.end());
    return notes;
}

class GrooveExportTest : public ::testing::Test {
protected:
    // Entries of the song vector count patterns from 1, so the default of 1 plays pattern 0.
    // Entries past `measures` are left as they were.
    void setSong(int measures, int pattern = 1)
    {
        for (int entry = 0; entry < measures; ++entry) d->tables.songVector[entry] = uint8_t(pattern);
    }
    void kicksOnEveryStep(int pattern = 0)
    {
        for (int step = 0; step < 16; ++step) setCellAt(*d, pattern, 0, step, 100);
    }
    uint32_t songTicks() const
    {
        // Multiplying before dividing keeps the result exact: 2 measures of 4 beats at division 4
        // and time base 120 give 2 * 4 * 4 * 120 / 4 = 960.
        return uint32_t(SongLength(*d)) * d->values.Division * d->values.BeatsPerMeasure *
               uint32_t(d->session.TimeBase) / d->values.Division;
    }
    std::vector<Note> format0Notes() const { return notesOf(songFormat0Bytes(*d), songTicks()); }
    Bytes format1Bytes()
    {
        // The format 1 export writes to a path, so its bytes are read back from a file that each
        // call replaces.
        const auto path = folder.file("song1.mid");
        EXPECT_EQ(WriteSongFormat1(*d, path.string()).code, NoWarning);
        return testing_support::readFileBytes(path);
    }
    DocumentPtr d = makeExportDocument();
    testing_support::TemporaryFolder folder;
};

// Groove data that no measure of the song plays takes the groove's path through the export,
// which must then give exactly the bytes of the plain grid.
TEST_F(GrooveExportTest, GrooveTheSongDoesNotPlayKeepsTheGridBytes)
{
    // The grids include steps that are not whole ticks: 120 / 16 = 7.5 and 72 / 16 = 4.5. There a
    // different rounding on the groove's path would change the bytes.
    const struct {
        uint16_t division;
        int32_t timeBase;
    } grids[] = {{4, 120}, {16, 120}, {16, 72}, {3, 96}};
    for (const auto& grid : grids) {
        d = makeExportDocument();
        d->values.Division = grid.division;
        d->session.TimeBase = grid.timeBase;
        d->tables.songVector[0] = 1;
        d->tables.songVector[1] = 2;
        d->tables.songVector[2] = 150;  // names no pattern: an empty measure
        d->tables.songVector[3] = 1;
        // A run of notes, two notes of one step, a velocity above 127.
        for (int step = 0; step < 64; ++step) setCellAt(*d, 0, 0, step, uint8_t(1 + step));
        setCellAt(*d, 0, 1, 0, 90);
        setCellAt(*d, 0, 9, 5, 200);
        setCellAt(*d, 1, 9, 7, 64);
        setCellAt(*d, 1, 24, 0, 30);
        ASSERT_FALSE(documentHasGroove(*d));
        const Bytes plain0 = songFormat0Bytes(*d);
        const Bytes plain1 = format1Bytes();

        // The song plays patterns 0 and 1 only, so groove in patterns 5 and 6 switches the path
        // without altering a note.
        setPatternSwing(*d, 5, 700);
        setCellRatchet(*d, 6, 0, 0, 3);
        ASSERT_TRUE(documentHasGroove(*d));
        EXPECT_EQ(songFormat0Bytes(*d), plain0) << grid.division << "/" << grid.timeBase;
        EXPECT_EQ(format1Bytes(), plain1) << grid.division << "/" << grid.timeBase;

        setPatternSwing(*d, 5, 500);  // back to a block of zeros
        setCellRatchet(*d, 6, 0, 0, 1);
        ASSERT_FALSE(documentHasGroove(*d));
        EXPECT_EQ(songFormat0Bytes(*d), plain0);
    }
}

TEST_F(GrooveExportTest, SwungNotesLieWithinATickOfTheExactTimes)
{
    for (const int32_t timeBase : {120, 96, 384}) {
        d->session.TimeBase = timeBase;
        setSong(2);
        kicksOnEveryStep();
        setPatternSwing(*d, 0, 660);
        // A step of 60000 / (tempo × Division) ms; the second of each pair late by (66 − 50) / 50 of it.
        const double stepMs = 60000.0 / (120 * 4);
        const double ticksPerMs = timeBase * 120 / 60000.0;
        const std::vector<Note> notes = format0Notes();
        ASSERT_EQ(notes.size(), 32u);
        for (size_t n = 0; n < notes.size(); ++n) {
            // Note 1 belongs at 125 + 40 = 165 ms, which is 39.6 ticks at a time base of 120, so a
            // start at 39 or 40 passes. Times are computed from the song's start, so rounding
            // errors that add up would be caught.
            const double exactMs = double(n) * stepMs + (n % 2 == 1 ? 0.32 * stepMs : 0.0);
            EXPECT_LE(std::abs(notes[n].on - exactMs * ticksPerMs), 1.0) << timeBase << " note " << n;
            if (n + 1 < notes.size()) {
                EXPECT_LE(notes[n].off, notes[n + 1].on);
            }
        }
        // A straight note lasts its step; a swung one ends when the next note starts.
        EXPECT_EQ(notes[0].off - notes[0].on, uint32_t(timeBase / 4));
        EXPECT_EQ(notes[1].off, notes[2].on);
    }
}

TEST_F(GrooveExportTest, ProbabilityIsResolvedPerMeasureAndReproducibly)
{
    setSong(300);
    kicksOnEveryStep();
    for (int step = 0; step < 16; ++step) setCellProbability(*d, 0, 0, step, 50);
    setGrooveSeed(*d, 12345);
    const Bytes first = songFormat0Bytes(*d);
    // The same document and seed must give the same bytes on every export.
    EXPECT_EQ(songFormat0Bytes(*d), first);

    // Sorts the notes into measures of 480 ticks, keeps their places within the measure and counts
    // the distinct results. A choice made once for the whole song would give 1.
    const auto measuresOf = [&](const std::vector<Note>& notes) {
        std::set<std::vector<uint32_t>> measures;
        std::vector<std::vector<uint32_t>> steps(300);
        for (const Note& note : notes) steps[note.on / 480].push_back(note.on % 480);
        measures.insert(steps.begin(), steps.end());
        return measures.size();
    };
    for (const uint32_t seed : {12345u, 777u}) {
        setGrooveSeed(*d, seed);
        const std::vector<Note> notes = format0Notes();
        // 300 measures of 16 steps make 4800 chances, of which about half should sound. The seeds
        // are fixed, so the outcome does not vary between runs.
        EXPECT_NEAR(double(notes.size()) / 4800, 0.5, 0.03) << "seed " << seed;
        EXPECT_GT(measuresOf(notes), 200u) << "seed " << seed;  // the measures differ
    }
    // The document now holds seed 777, while `first` was exported with 12345.
    EXPECT_NE(songFormat0Bytes(*d), first);  // another variation
}

// A ratchet divides the time its step has left. Step 2 starts at 60, so 3 hits are 10 ticks apart
// and 4 hits 7.5 apart, with 67.5 rounded down to 67. Swing 750 delays step 1 by half a step to
// 45, leaving 15 ticks for its hits. At 3 ticks a step, 4 hits fall at 6, 6.75, 7.5 and 8.25; the
// middle two both round to 7 and become one note.
TEST_F(GrooveExportTest, RatchetsOffsetsAndTheSongsEnds)
{
    // An offset of 20 ms is 4.8 ticks at tempo 120, so step 1 pushed early starts at 25.2, written
    // as 25. Times before the song's start become 0, and a note that would end there too still
    // gets one tick. At the other end notes are cut at 480: the late swung ratchet has hits at
    // 469.8, 473.55, 477.3 and 481.05, and the last is dropped.
    const struct {
        const char* name;
        int step;
        int ratchet = 1;
        int offsetMs = 0;
        int swing = 500;
        uint16_t division = 4;
        int32_t timeBase = 120;
        uint16_t tempo = 120;
        std::vector<std::pair<uint32_t, uint32_t>> notes;  // start and end of key 35 at velocity 100
    } cases[] = {
        {.name = "ratchet 3", .step = 2, .ratchet = 3, .notes = {{60, 70}, {70, 80}, {80, 90}}},
        {.name = "ratchet 4, half ticks down",
         .step = 2,
         .ratchet = 4,
         .notes = {{60, 67}, {67, 75}, {75, 82}, {82, 90}}},
        {.name = "ratchet 2 on a swung step", .step = 1, .ratchet = 2, .swing = 750, .notes = {{45, 52}, {52, 60}}},
        {.name = "ratchet hits on one tick are one note",
         .step = 2,
         .ratchet = 4,
         .division = 16,
         .timeBase = 48,
         .notes = {{6, 7}, {7, 8}, {8, 9}}},
        {.name = "pushed at the first step", .step = 0, .offsetMs = -20, .notes = {{0, 25}}},
        {.name = "pushed", .step = 1, .offsetMs = -20, .notes = {{25, 55}}},
        {.name = "pushed before the start by more than a step",
         .step = 0,
         .offsetMs = -20,
         .division = 16,
         .tempo = 350,
         .notes = {{0, 1}}},
        {.name = "laid back at the last step", .step = 15, .offsetMs = 20, .notes = {{455, 480}}},
        {.name = "a hit past the song's end is dropped",
         .step = 15,
         .ratchet = 4,
         .offsetMs = 20,
         .swing = 750,
         .notes = {{470, 474}, {474, 477}, {477, 480}}},
    };
    setSong(1);
    for (const auto& c : cases) {
        d->values.Division = c.division;
        d->session.TimeBase = c.timeBase;
        d->values.Tempo = c.tempo;
        setCellAt(*d, 0, 0, c.step, 100);
        setCellRatchet(*d, 0, 0, c.step, c.ratchet);
        setLineOffset(*d, 0, 0, c.offsetMs);
        setPatternSwing(*d, 0, c.swing);
        std::vector<Note> expected;
        for (const auto& [on, off] : c.notes) expected.push_back({on, off, 35, 100});
        EXPECT_EQ(format0Notes(), expected) << c.name;
        // The next case may use another step, so this one's note and ratchet must go. Offset and
        // swing are set anew by each case.
        setCellAt(*d, 0, 0, c.step, 0);
        setCellRatchet(*d, 0, 0, c.step, 1);
    }
}

TEST_F(GrooveExportTest, MuteSoloAndConditionsDecideWhatSounds)
{
    const struct {
        const char* name;
        std::vector<int> muted;  // in the first pattern
        std::vector<int> soloed;
        std::set<uint8_t> keys;  // sounding in the first measure
    } cases[] = {
        {"mute", {1}, {}, {35, 37}},
        {"solo", {}, {2}, {37}},
        {"mute beats solo", {2}, {0, 2}, {35}},
        {"all muted", {0, 1, 2}, {}, {}},
    };
    d->tables.songVector[0] = 1;
    d->tables.songVector[1] = 2;
    for (int pattern = 0; pattern < 2; ++pattern)
        for (int line = 0; line < 3; ++line) setCellAt(*d, pattern, line, 4, 100);
    for (const auto& c : cases) {
        for (int line = 0; line < 3; ++line) {
            setLineMuted(*d, 0, line, std::count(c.muted.begin(), c.muted.end(), line) > 0);
            setLineSoloed(*d, 0, line, std::count(c.soloed.begin(), c.soloed.end(), line) > 0);
        }
        std::set<uint8_t> first;
        size_t second = 0;
        for (const Note& note : format0Notes()) note.on < 480 ? void(first.insert(note.key)) : void(++second);
        EXPECT_EQ(first, c.keys) << c.name;
        EXPECT_EQ(second, 3u) << c.name;  // the second pattern has no groove
    }
    // A line that never sounds gets no track.
    setLineMuted(*d, 1, 1, true);
    EXPECT_EQ(CountSongTracks(*d), 2);
    // Byte 11 is the low byte of the track count in the MIDI header: the two line tracks and one
    // more.
    EXPECT_EQ(format1Bytes()[11], 3);

    // Loop 2 of every 3: measures 1 and 4 of six, counted from 0.
    setSong(6);
    setLineMuted(*d, 0, 0, false);
    setCellCondition(*d, 0, 0, 4, {2, 3});
    std::vector<uint32_t> played;
    for (const Note& note : format0Notes()) played.push_back(note.on);
    EXPECT_EQ(played, (std::vector<uint32_t>{1 * 480 + 120, 4 * 480 + 120}));
}

TEST_F(GrooveExportTest, FormatsZeroAndOneWriteTheSameHits)
{
    setSong(8);
    d->tables.songVector[3] = 2;
    for (int line = 0; line < 6; ++line)
        for (int step = line % 2; step < 16; step += 1 + line % 3)
            setCellAt(*d, 0, line, step, uint8_t(40 + 10 * line));
    setCellAt(*d, 1, 7, 3, 90);
    setPatternSwing(*d, 0, 600);
    setHumanizeTime(*d, 0, 20);
    setHumanizeVelocity(*d, 0, 30);
    setLineOffset(*d, 0, 2, -15);
    setLineOffset(*d, 0, 3, 20);
    setLineMuted(*d, 0, 5, true);
    setCellProbability(*d, 0, 1, 1, 40);
    setCellRatchet(*d, 0, 4, 0, 4);
    setCellRatchet(*d, 0, 0, 7, 3);
    // A fixed seed lets both exports draw the same chances and humanized values.
    setGrooveSeed(*d, 99);

    const std::vector<Note> notes = format0Notes();
    const Bytes file1 = format1Bytes();
    // Equal lists mean that splitting the lines into tracks changes no random choice and no
    // timing.
    EXPECT_EQ(notesOf(file1, songTicks()), notes);
    EXPECT_EQ(file1[11], CountSongTracks(*d) + 1);
    EXPECT_EQ(CountSongTracks(*d), 6);  // lines 0-4 and 7; muted line 5 has none
    std::set<uint8_t> velocities;
    for (const Note& note : notes) velocities.insert(note.velocity);
    // The cells hold only six different velocities, 40 to 90 in tens, so more than 20 can only
    // come from humanizing.
    EXPECT_GT(velocities.size(), 20u);  // humanized
}

}  // namespace
