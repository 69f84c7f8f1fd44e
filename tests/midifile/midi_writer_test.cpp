/*
 * Checks the MIDI writer byte for byte, first the variable-length numbers and then whole files
 * read back from disk. A file is created, each track is begun, filled and ended before the next
 * begins, and closing the file reports whether it was really written. The write calls return the
 * number of bytes they added, delta included, and the tests add these up to the length stated in
 * the track's chunk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "midifile/midi_encoding.h"
#include "midifile/midi_file.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MidiEncoding, VariableLengthQuantities)
{
    // Each byte carries seven bits and all but the last have the high bit set, so 128 becomes 0x81
    // 0x00. The values sit on both sides of the points where a byte is added, up to the largest
    // that fits in four.
    const struct {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {2097151, {0xFF, 0xFF, 0x7F}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        Bytes out;
        appendVarLen(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
    }
}

class MidiWriterTest : public ::testing::Test {
protected:
    std::string path() const { return folder.file("out.mid").string(); }
    testing_support::TemporaryFolder folder;
};

TEST_F(MidiWriterTest, HeaderAndEmptyTrack)
{
    // Three tracks are announced and one is written: the header keeps the number given here.
    auto file = CreateMidiFile(path(), 1, 3, 120);
    ASSERT_TRUE(file);
    auto track = BeginTrack(*file);
    EXPECT_EQ(WriteMetaEvent(*track, 0x2F, 0, nullptr, 0), 4u);
    EndTrack(std::move(track));
    ASSERT_TRUE(CloseMidiFile(std::move(file)));
    const Bytes expected{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x03, 0x00,
                         0x78, 'M',  'T',  'r',  'k',  0,    0,    0,    4,    0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(testing_support::readFileBytes(path()), expected);
}

TEST_F(MidiWriterTest, EventsRunningStatusAndPatchedLengths)
{
    auto file = CreateMidiFile(path(), 1, 2, 96);
    ASSERT_TRUE(file);
    auto first = BeginTrack(*file);
    const uint8_t tempo[] = {0x07, 0xA1, 0x20};
    EXPECT_EQ(WriteMetaEvent(*first, 0x51, 0, tempo, 3), 7u);
    const uint8_t dataOnly[] = {0x24, 0x64};
    EXPECT_EQ(WriteChannelEvent(*first, 0, dataOnly, 2), 4u);  // 0x90 goes ahead of the data
    const uint8_t sameStatus[] = {0x90, 0x26, 0x50};
    // The delta 128 takes two bytes and the data two, which makes 4 without the repeated 0x90.
    EXPECT_EQ(WriteChannelEvent(*first, 128, sameStatus, 3), 4u);  // status left out
    const uint8_t other[] = {0xC9, 0x85};                          // new status; data byte masked
    // One byte each for delta, status and data; 0x85 is stored as 0x05, since a set high bit would
    // read as a status.
    EXPECT_EQ(WriteChannelEvent(*first, 0, other, 2), 3u);
    WriteMetaEvent(*first, 0x2F, 0, nullptr, 0);
    EndTrack(std::move(first));
    // The events add up to 7 + 4 + 4 + 3 + 4 = 22, after 14 bytes of file header and 8 of chunk
    // header.
    EXPECT_EQ(file->output.size(), 14u + 8u + 22u);  // the position is at the end again

    auto second = BeginTrack(*file);
    const uint8_t withStatus[] = {0x99, 0x24, 0x64};
    WriteChannelEvent(*second, 5, withStatus, 3);
    WriteMetaEvent(*second, 0x2F, 0, nullptr, 0);
    EndTrack(std::move(second));
    ASSERT_TRUE(CloseMidiFile(std::move(file)));

    const Bytes bytes = testing_support::readFileBytes(path());
    const Bytes firstTrack{'M',  'T',  'r',  'k',  0,    0,    0,    22,   0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                           0x00, 0x90, 0x24, 0x64, 0x81, 0x00, 0x26, 0x50, 0x00, 0xC9, 0x05, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes secondTrack{'M', 'T', 'r', 'k', 0, 0, 0, 8, 0x05, 0x99, 0x24, 0x64, 0x00, 0xFF, 0x2F, 0x00};
    // Has to stop the test on a mismatch, because the slices below would run outside a shorter
    // file.
    ASSERT_EQ(bytes.size(), 14 + firstTrack.size() + secondTrack.size());
    EXPECT_EQ(Bytes(bytes.begin() + 14, bytes.begin() + 14 + long(firstTrack.size())), firstTrack);
    EXPECT_EQ(Bytes(bytes.end() - long(secondTrack.size()), bytes.end()), secondTrack);
}

TEST_F(MidiWriterTest, FileThatCannotBeWritten)
{
    // The first path lies in a folder that does not exist, the second is itself a folder.
    EXPECT_FALSE(CreateMidiFile(folder.file("missing/out.mid").string(), 0, 1, 96));
    EXPECT_FALSE(CreateMidiFile(folder.path().string(), 0, 1, 96));

    // The folder goes away before the file is closed: nothing claims success.
    const auto sub = folder.file("sub");
    std::filesystem::create_directory(sub);
    auto file = CreateMidiFile((sub / "out.mid").string(), 0, 0, 96);
    ASSERT_TRUE(file);
    // The file is still open here, so the loss can show up no earlier than in CloseMidiFile.
    std::filesystem::remove_all(sub);
    EXPECT_FALSE(CloseMidiFile(std::move(file)));
}

}  // namespace
