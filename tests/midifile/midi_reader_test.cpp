/*
 * Checks the reader by feeding it MIDI bytes built in memory or written to a temporary folder,
 * then comparing the events that come back. Most tests open a record, hand it to readTrack with a
 * track index, and look at the copied events and at whether the last was an end-of-track meta
 * event. readTrack opens the track, reads until ReadEvent returns true, and ends the track. The
 * rewind test makes those calls itself because it needs the track open after its end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "midifile/midi_encoding.h"
#include "midifile/midi_file.h"
#include "midifile/midi_test_support.h"
#include "support/test_support.h"

namespace {

using namespace midi_test;

struct ReadBack {
    uint8_t kind;
    uint32_t delta;
    uint8_t status;
    Bytes data;
};

// Every event of a track up to its end, and whether the end was its end-of-track event.
std::vector<ReadBack> readTrack(MidiFileRecord& file, uint32_t index, bool* sawEndOfTrack = nullptr)
{
    auto track = OpenTrack(file, index);
    std::vector<ReadBack> events;
    MidiEvent event;
    bool ended = false;
    while (!ended) {
        ended = ReadEvent(*track, event);
        EXPECT_EQ(event.length, event.data.size());
        // The call that returns true can still deliver an event, so the end-of-track event is
        // stored too; MidiNoEvent marks an end that brought none.
        if (event.kind != MidiNoEvent)
            events.push_back({event.kind, event.delta, event.status, Bytes(event.data.begin(), event.data.end())});
    }
    if (sawEndOfTrack)
        *sawEndOfTrack = !events.empty() && events.back().kind == MidiMetaEvent && events.back().status == 0x2F;
    EndTrack(std::move(track));
    return events;
}

TEST(MidiReader, RefusesWhatIsNotAMidiFile)
{
    // All 14 header bytes are present here, so only the wrong id can cause the refusal.
    EXPECT_FALSE(OpenMidiBytes({'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}));
    EXPECT_FALSE(OpenMidiBytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}));  // header cut short
    EXPECT_FALSE(OpenMidiBytes({}));
    testing_support::TemporaryFolder folder;
    EXPECT_FALSE(OpenMidiFile(folder.file("absent.mid").string()));
}

// Files larger than the limit are refused by their size, before a byte is read (the file here
// is sparse: a read would take gigabytes).
TEST(MidiReader, AFileAboveTheLimitIsRefused)
{
    testing_support::TemporaryFolder folder;
    const auto path = folder.file("huge.mid");
    testing_support::writeFileBytes(path, midiFile(0, 96, {trackChunk({0x00, 0xFF, 0x2F, 0x00})}));
    // Growing the file keeps the valid start written above, so size is the only thing wrong with
    // it.
    std::filesystem::resize_file(path, MaxMidiFileSize + 1);
    FileError error;
    EXPECT_FALSE(OpenMidiFile(path.string(), &error));
    EXPECT_EQ(error.number, EFBIG);
    // The limit itself is still accepted: one byte less than before and the same file opens.
    std::filesystem::resize_file(path, MaxMidiFileSize);
    EXPECT_TRUE(OpenMidiFile(path.string(), &error));
}

TEST(MidiReader, HeaderFieldsAndEventKinds)
{
    // The second note has a delta and two data bytes but no status byte, so it takes over 0x90.
    Bytes events{0x00, 0x90, 0x24, 0x64, 0x00, 0x26, 0x50,  // running status
                 0x00, 0xC9, 0x05, 0x00, 0x07,              // program changes, the second running
                 0x81, 0x80, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xF0, 0x02, 0x7E, 0xF7};
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    auto file = OpenMidiBytes(midiFile(1, 96, {trackChunk(events)}));
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->chunkId, 4), "MThd");
    EXPECT_EQ(file->headerLength, 6u);
    EXPECT_EQ(file->format, 1);
    EXPECT_EQ(file->trackCount, 1);
    EXPECT_EQ(file->division, 96);

    bool sawEnd = false;
    const auto read = readTrack(*file, 0, &sawEnd);
    EXPECT_TRUE(sawEnd);
    ASSERT_EQ(read.size(), 7u);
    EXPECT_EQ(read[0].status, 0x90);
    EXPECT_EQ(read[0].data, (Bytes{0x24, 0x64}));
    EXPECT_EQ(read[1].status, 0x90);
    EXPECT_EQ(read[1].data, (Bytes{0x26, 0x50}));
    EXPECT_EQ(read[2].data, (Bytes{0x05}));
    EXPECT_EQ(read[3].status, 0xC9);
    EXPECT_EQ(read[3].data, (Bytes{0x07}));
    EXPECT_EQ(read[4].kind, MidiMetaEvent);
    // The delta bytes 81 80 00 carry seven bits each: 1 * 128 * 128 + 0 + 0 = 16384.
    EXPECT_EQ(read[4].delta, 16384u);
    // For a meta event, status holds the type byte that follows 0xFF, not 0xFF itself.
    EXPECT_EQ(read[4].status, 0x51);
    EXPECT_EQ(read[4].data, (Bytes{0x07, 0xA1, 0x20}));
    EXPECT_EQ(read[5].kind, MidiSysExEvent);
    EXPECT_EQ(read[5].status, 0xF0);
    // The sysex length of 2 counts the closing F7, so it is part of the data.
    EXPECT_EQ(read[5].data, (Bytes{0x7E, 0xF7}));
    EXPECT_EQ(read[6].status, 0x2F);
}

TEST(MidiReader, FindsTracksByChunkLengths)
{
    // A chunk of another id counts as track 0; a header chunk longer than 6 is skipped whole.
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 1, 0, 2, 0, 96, 0xAA, 0xBB};
    const Bytes other{'X', 'f', 'o', 'o', 0, 0, 0, 2, 0x12, 0x34};
    Bytes notes;
    addEvent(notes, 7, {0x99, 0x24, 0x64});
    const Bytes track = trackChunk(notes);
    file.insert(file.end(), other.begin(), other.end());
    file.insert(file.end(), track.begin(), track.end());
    auto record = OpenMidiBytes(file);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->headerLength, 8u);
    // Starts as true so that the false expected below must have been written by readTrack.
    bool sawEnd = true;
    const auto second = readTrack(*record, 1, &sawEnd);
    ASSERT_EQ(second.size(), 1u);  // and then the chunk ends: no end-of-track, no reading on
    EXPECT_FALSE(sawEnd);
    EXPECT_EQ(second[0].delta, 7u);
    EXPECT_EQ(second[0].status, 0x99);
    // The header states 2 tracks and the foreign chunk uses up one of them, so index 2 is the
    // first one out of range.
    EXPECT_TRUE(readTrack(*record, 2).empty());  // stated count reached
    EXPECT_TRUE(readTrack(*record, 60000).empty());
}

TEST(MidiReader, NeverReadsPastItsChunk)
{
    const struct {
        const char* what;
        Bytes events;
        // Number of events delivered before the track ends. The sysex case states a length of
        // 33554431 (8F FF FF 7F) with nothing behind it, so it yields none.
        size_t complete;
    } cases[] = {
        {"note cut by the chunk end", {0x00, 0x90, 0x24}, 0},
        {"meta longer than the chunk", {0x00, 0xFF, 0x01, 0x10, 'a', 'b'}, 0},
        {"sysex length past the chunk", {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F}, 0},
        {"delta of five bytes", {0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x24, 0x64}, 0},
        {"status byte missing at the end", {0x00, 0x90, 0x24, 0x64, 0x05}, 1},
        {"stray data byte after a system status", {0x00, 0xF4, 0x00, 0x10, 0x00, 0xFF, 0x2F, 0x00}, 3},
    };
    for (const auto& c : cases) {
        // The next chunk holds a valid end-of-track that must not be seen from this track.
        auto file = OpenMidiBytes(midiFile(1, 96, {trackChunk(c.events), trackChunk(endOfTrack())}));
        ASSERT_TRUE(file);
        bool sawEnd = false;
        const auto read = readTrack(*file, 0, &sawEnd);
        EXPECT_EQ(read.size(), c.complete) << c.what;
        // Only the case with three events closes with its own end-of-track, so the count doubles
        // as that flag. A new case with three events and no end-of-track would need a separate
        // field.
        EXPECT_EQ(sawEnd, c.complete == 3) << c.what;
    }
}

TEST(MidiReader, ChunkLengthBeyondTheFileAndRewind)
{
    Bytes file = midiFile(0, 96, {});
    // The track count is big-endian in bytes 10 and 11, and midiFile wrote 0 there because it was
    // given no chunks.
    file[11] = 1;  // one track
    // The chunk claims 0x7FFFFFFF bytes but five follow: one whole note, then a lone delta byte
    // with no event after it.
    file.insert(file.end(), {'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x99, 0x24, 0x64, 0x00});
    auto record = OpenMidiBytes(file);
    ASSERT_TRUE(record);
    auto track = OpenTrack(*record, 0);
    MidiEvent event;
    EXPECT_FALSE(ReadEvent(*track, event));
    EXPECT_EQ(event.status, 0x99);
    EXPECT_TRUE(ReadEvent(*track, event));  // cut short at the end of the file
    EXPECT_EQ(event.kind, MidiNoEvent);
    // Rewinding works even after the end was reached: the next read delivers the first note again.
    RewindTrack(*track);
    EXPECT_FALSE(ReadEvent(*track, event));
    EXPECT_EQ(event.data[0], 0x24);
    EndTrack(std::move(track));
}

}  // namespace
