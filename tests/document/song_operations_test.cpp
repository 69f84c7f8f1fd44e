/*
 * Checks adding, inserting and deleting measures in the song, and the play buffer filled from it.
 * The song is an array of pattern numbers from 1 to 100 with 0 for no measure, and the helpers
 * write it directly, without touching Modified. Measures are counted from 0; an edit returns the
 * index it worked on, or -1 when it changed nothing. The play buffer holds the same patterns
 * counted from 0 and ends with 0xFF.
 */
#include "document_fixture.h"

#include "document/song_operations.h"
#include "support/test_support.h"

namespace {

class SongOperationsTest : public DocumentTest {
protected:
    // Keeps the message boxes that come up, so a test can prove that an edit showed none.
    testing_support::MessageBoxRecorder boxes;

    void setSong(std::initializer_list<uint8_t> entries)
    {
        // Clears the whole array first, or the tail of a longer song would remain behind the new
        // entries.
        std::fill(std::begin(d.tables.songVector), std::end(d.tables.songVector), uint8_t(0));
        std::copy(entries.begin(), entries.end(), d.tables.songVector);
    }
    std::vector<uint8_t> song() const { return {d.tables.songVector, d.tables.songVector + SongLength(d)}; }
    void fillSong(int measures)
    {
        // Numbers run from 1 to 100 and start over, so entry 298 holds 99 and entry 299 holds 100.
        for (int i = 0; i < measures; ++i) d.tables.songVector[i] = uint8_t(i % MaxPatterns + 1);
    }
};

TEST_F(SongOperationsTest, InsertIntoEmptySongMakesFirstMeasure)
{
    EXPECT_EQ(lastMeasure(d), -1);
    EXPECT_EQ(songInsertMeasure(d, -1, 3).entry, 0);
    EXPECT_EQ(song(), (std::vector<uint8_t>{3}));
    EXPECT_TRUE(d.session.Modified);
}

TEST_F(SongOperationsTest, InsertGoesAfterSelectedMeasure)
{
    setSong({1, 2, 3});
    EXPECT_EQ(songInsertMeasure(d, 0, 5).entry, 1);
    EXPECT_EQ(song(), (std::vector<uint8_t>{1, 5, 2, 3}));
    // The new measure goes one place after the given index, so -1 puts it in front of the first.
    EXPECT_EQ(songInsertMeasure(d, -1, 7).entry, 0);
    EXPECT_EQ(song(), (std::vector<uint8_t>{7, 1, 5, 2, 3}));
    EXPECT_EQ(songInsertMeasure(d, 4, 9).entry, 5);
    EXPECT_EQ(song(), (std::vector<uint8_t>{7, 1, 5, 2, 3, 9}));
}

TEST_F(SongOperationsTest, InsertBehindTheEndAppendsWithoutGap)
{
    setSong({1, 2});
    // One place after 50 would leave empty entries in between, so the measure goes to index 2, the
    // end of the song.
    EXPECT_EQ(songInsertMeasure(d, 50, 4).entry, 2);
    EXPECT_EQ(song(), (std::vector<uint8_t>{1, 2, 4}));
}

TEST_F(SongOperationsTest, AddAppends)
{
    setSong({1, 2});
    EXPECT_EQ(songAddMeasure(d, 100).entry, 2);
    EXPECT_EQ(song(), (std::vector<uint8_t>{1, 2, 100}));
    EXPECT_TRUE(d.session.Modified);
}

TEST_F(SongOperationsTest, DeleteRemovesSelectedMeasure)
{
    setSong({1, 2, 3});
    EXPECT_EQ(songDeleteMeasure(d, 1), 1);
    EXPECT_EQ(song(), (std::vector<uint8_t>{1, 3}));
    EXPECT_TRUE(d.session.Modified);
    // Index 1 now names the old third measure, since the delete before closed the gap.
    EXPECT_EQ(songDeleteMeasure(d, 1), 1);
    EXPECT_EQ(songDeleteMeasure(d, 0), 0);
    EXPECT_EQ(lastMeasure(d), -1);
}

TEST_F(SongOperationsTest, EditsWithoutSelectionChangeNothing)
{
    setSong({4, 5});
    EXPECT_EQ(songAddMeasure(d, 0).entry, -1);  // no pattern selected
    EXPECT_EQ(songInsertMeasure(d, 0, 0).entry, -1);
    EXPECT_EQ(songAddMeasure(d, 101).entry, -1);  // names no pattern
    EXPECT_EQ(songDeleteMeasure(d, -1), -1);      // no measure selected
    EXPECT_EQ(songDeleteMeasure(d, 2), -1);
    EXPECT_EQ(song(), (std::vector<uint8_t>{4, 5}));
    EXPECT_FALSE(d.session.Modified);
    setSong({});
    EXPECT_EQ(songDeleteMeasure(d, 0), -1);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SongOperationsTest, FullSongRefusesMoreMeasures)
{
    fillSong(299);
    // 299 measures leave one free place, index 299, so this add still works and the next must not.
    EXPECT_EQ(songAddMeasure(d, 7).entry, 299);
    EXPECT_EQ(SongLength(d), 300);
    EXPECT_EQ(d.tables.songVector[299], 7);
    const std::vector<uint8_t> full = song();
    // The add above set the flag; it is cleared so that the refused edits can be seen to leave it
    // alone.
    d.session.Modified = false;
    for (const SongEdit& refused : {songAddMeasure(d, 7), songInsertMeasure(d, 10, 7)}) {
        EXPECT_EQ(refused.entry, -1);
        EXPECT_EQ(refused.warning, WarningSongFull);
    }
    EXPECT_TRUE(boxes.shown().empty());  // shown by the song window
    EXPECT_EQ(song(), full);
    EXPECT_FALSE(d.session.Modified);
    EXPECT_EQ(songDeleteMeasure(d, 299), 299);
    EXPECT_EQ(SongLength(d), 299);
}

TEST_F(SongOperationsTest, InsertIntoAlmostFullSongKeepsEveryMeasure)
{
    fillSong(299);
    // Entries 1 to 298 each move up one place, which just fills the array.
    EXPECT_EQ(songInsertMeasure(d, 0, 50).entry, 1);
    EXPECT_EQ(SongLength(d), 300);
    EXPECT_EQ(d.tables.songVector[1], 50);
    EXPECT_EQ(d.tables.songVector[299], 99);  // the old measure 299 moved to 300
}

TEST_F(SongOperationsTest, PlayBufferHoldsIndicesAndEnds)
{
    setSong({1, 5, 100});
    fillSongPlayBuffer(d);
    // Viewed as uint8_t, so the end mark compares as 255 whatever the element type of the buffer.
    const auto* buffer = reinterpret_cast<const uint8_t*>(d.session.songPlayBuffer);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 4);
    EXPECT_EQ(buffer[2], 99);
    // Runs up to and including SongEntries, as the buffer has one place more than the song for the
    // end mark.
    for (int i = 3; i <= SongEntries; ++i) EXPECT_EQ(buffer[i], 0xFF) << i;

    fillSong(300);
    fillSongPlayBuffer(d);
    EXPECT_EQ(buffer[299], 99);
    EXPECT_EQ(buffer[300], 0xFF);  // a full song ends too
}

}  // namespace
