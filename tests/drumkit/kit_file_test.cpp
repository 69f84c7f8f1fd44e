#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "document/warnings.h"
#include "drumkit/kit_file.h"
#include "fixtures/work_file_bytes.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

using DocumentPtr = std::unique_ptr<Document, void (*)(Document*)>;

DocumentPtr newDocument()
{
    DocumentPtr d(allocateDocument(), freeDocument);
    InitDocument(*d);
    return d;
}

std::vector<unsigned char> kitBytesOf(const DrumKit& kit)
{
    const auto bytes = kitFileBytes(kit);
    return {bytes.begin(), bytes.end()};
}

class KitFileTest : public ::testing::Test {
protected:
    DocumentPtr d = newDocument();
    TemporaryFolder folder;
};

TEST_F(KitFileTest, ShortFileFillsTheKitOnlyAsFarAsItGoes)
{
    installKit(*d, numberedKit("Old", 60));
    DrumKit fromFile = numberedKit("New", 36);
    auto bytes = kitBytesOf(fromFile);
    bytes.resize(2 * 12 + 6);  // records 0 and 1 whole, six bytes of record 2's name
    std::memcpy(bytes.data() + 24, "Ride\0\0", 6);
    writeFileBytes(folder.file("short.kbr"), bytes);

    ASSERT_EQ(LoadKitFile(*d, folder.file("short.kbr").string()).code, NoWarning);

    EXPECT_EQ(instrumentName(*d, 0), "New0");
    EXPECT_EQ(kitKey(*d, 0), 36);
    EXPECT_EQ(instrumentName(*d, 1), "New1");
    EXPECT_EQ(kitKey(*d, 1), 37);
    EXPECT_EQ(instrumentName(*d, 2), "Ride");
    EXPECT_EQ(kitKey(*d, 2), 62) << "the key of record 2 lies beyond the file";
    for (int record = 3; record < KitRecords; ++record) {
        EXPECT_EQ(instrumentName(*d, record), "Old" + std::to_string(record));
        EXPECT_EQ(kitKey(*d, record), 60 + record);
    }
    EXPECT_EQ(lineOfKey(*d, 36), 0) << "the KeyLineTable follows the loaded keys";
    EXPECT_EQ(lineOfKey(*d, 60), NoLine) << "key 60 of the old record 0 is gone";
    EXPECT_EQ(fixedText(d->values.KitName, KitNameSize), "short.kbr");
    EXPECT_TRUE(d->session.Modified);
}

TEST_F(KitFileTest, ReadKeysAndNamesAreMadeSafe)
{
    DrumKit kit = numberedKit("K", 40);
    kit.entries[4].key = 200;
    kit.entries[5].key = 0x0124;  // low byte 36, but 292 is no MIDI key
    std::memcpy(kit.entries[6].name, "TenLetters", 10);
    // A name ended early keeps the bytes behind its NUL, byte 9 included.
    std::memcpy(kit.entries[7].name, "Tom\0\1\2\3\4\5\6", 10);
    kit.entries[25].key = 0xFFFF;
    writeFileBytes(folder.file("odd.kbr"), kitBytesOf(kit));

    ASSERT_EQ(LoadKitFile(*d, folder.file("odd.kbr").string()).code, NoWarning);

    EXPECT_EQ(kitKey(*d, 4), 127);
    EXPECT_EQ(kitKey(*d, 5), 127);
    EXPECT_EQ(kitKey(*d, 25), 127);
    EXPECT_EQ(instrumentName(*d, 6), "TenLetter");
    EXPECT_EQ(std::memcmp(d->tables.drumKit.entries[7].name, "Tom\0\1\2\3\4\5\6", 10), 0);
    EXPECT_EQ(lineOfKey(*d, 36), NoLine);
}

TEST_F(KitFileTest, SavedKitLoadsBackByteForByte)
{
    const DrumKit kit = numberedKit("Drum", 35);
    installKit(*d, kit);
    const auto path = folder.file("round.kbr");

    ASSERT_EQ(SaveKitFile(*d, path.string()).code, NoWarning);
    EXPECT_EQ(std::filesystem::file_size(path), 312u);
    EXPECT_EQ(readFileBytes(path), kitBytesOf(kit));
    EXPECT_EQ(fixedText(d->values.KitName, KitNameSize), "round.kbr");

    auto other = newDocument();
    ASSERT_EQ(LoadKitFile(*other, path.string()).code, NoWarning);
    EXPECT_EQ(kitBytesOf(currentKit(*other)), kitBytesOf(kit));
}

TEST_F(KitFileTest, MissingFileWarnsAndLeavesTheKit)
{
    installKit(*d, numberedKit("Old", 60));
    setFixedText(d->values.KitName, KitNameSize, "old.kbr");
    d->session.Modified = false;

    const WarningReport warning = LoadKitFile(*d, folder.file("absent.kbr").string());

    EXPECT_EQ(warning.code, WarningFileNotFound);
    EXPECT_EQ(warning.detail, folder.file("absent.kbr").string() + ": " + std::strerror(ENOENT));
    EXPECT_EQ(kitBytesOf(currentKit(*d)), kitBytesOf(numberedKit("Old", 60)));
    EXPECT_EQ(fixedText(d->values.KitName, KitNameSize), "old.kbr");
    EXPECT_FALSE(d->session.Modified);
}

TEST_F(KitFileTest, SaveThatCannotWriteWarnsAndKeepsWhatWasThere)
{
    // Tests run as root, so a read-only folder would not stop the write: use paths that no
    // write can replace.
    std::filesystem::create_directory(folder.file("taken.kbr"));
    writeFileBytes(folder.file("taken.kbr") / "inside", {1, 2, 3});
    setFixedText(d->values.KitName, KitNameSize, "old.kbr");
    for (const auto& target : {folder.file("taken.kbr"), folder.file("no-such-folder") / "kit.kbr"}) {
        SCOPED_TRACE(target.string());
        EXPECT_EQ(SaveKitFile(*d, target.string()).code, WarningFileNotFound);
        EXPECT_EQ(fixedText(d->values.KitName, KitNameSize), "old.kbr");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("taken.kbr")));
    EXPECT_EQ(readFileBytes(folder.file("taken.kbr") / "inside"), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(folder.file("no-such-folder")));
    // No temporary file is left behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
