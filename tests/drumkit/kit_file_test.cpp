/*
 * Loads and saves kit files in a temporary folder and checks what happens to the document's kit,
 * its KitName and Modified. Refused files are made by damaging a good kit in one place or by
 * passing bytes that are no kit at all, and the document must then be as it was. Successful loads
 * and saves are judged by bytes, since kitBytesOf gives exactly what a file of that kit holds. A
 * kit file is 26 entries of 12 bytes, a name of 10 and a key of 2, which makes 312.
 */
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

// The document is initialised before it is handed out, and the pointer carries freeDocument as its
// deleter, so a test can hold a second document beside the fixture's.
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

// A file must look like a kit before it becomes one: anything else is refused with the file and
// what is wrong, and the kit, its name and Modified stay as they were.
struct NotAKitCase {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* reason;
};

// Starts from a kit that would load, so the change is the only reason for a refusal. The parameter
// is a plain function pointer, which only lambdas without captures convert to.
std::vector<unsigned char> kitWith(void (*change)(DrumKit&))
{
    DrumKit kit = numberedKit("New", 36);
    change(kit);
    return kitBytesOf(kit);
}

// Repeats a line of 32 characters up to the exact size asked for, cutting the last repeat short:
// 312 bytes are nine lines and 24 characters.
std::vector<unsigned char> textOfSize(size_t size)
{
    const std::string line = "root:x:0:0:root:/root:/bin/bash\n";
    std::vector<unsigned char> text;
    while (text.size() < size) text.push_back(line[text.size() % line.size()]);
    return text;
}

// Expected reasons count instruments from 1, so entries[4] is reported as instrument 5. In the
// text of a kit's size, bytes 10 and 11 are ':' and 'r', read low byte first as 0x723A, which is
// 29242. The key 0x0124 has a low byte of 36, a valid key, so it is refused only if both bytes are
// looked at.
TEST_F(KitFileTest, AFileThatIsNoKitIsRefusedAndLeavesTheKit)
{
    const std::vector<unsigned char> kit = kitBytesOf(numberedKit("New", 36));
    std::vector<unsigned char> longer = kit;
    longer.push_back(0);
    const NotAKitCase cases[] = {
        {"empty", {}, "a kit file has 312 bytes, this one 0"},
        {"cut short", {kit.begin(), kit.begin() + 30}, "a kit file has 312 bytes, this one 30"},
        {"one byte longer", longer, "a kit file has 312 bytes, this one more"},
        {"a text file", textOfSize(4000), "a kit file has 312 bytes, this one more"},
        {"a text file of a kit's size", textOfSize(KitFileSize), "instrument 1 has key 29242"},  // ":r"
        {"a key above 127", kitWith([](DrumKit& kit) { kit.entries[4].key = 128; }), "instrument 5 has key 128"},
        {"a key of 16 bits", kitWith([](DrumKit& kit) { kit.entries[25].key = 0x0124; }), "instrument 26 has key 292"},
        {"a control character in a name",
         kitWith([](DrumKit& kit) { std::memcpy(kit.entries[2].name, "Sn\x01re", 6); }),
         "instrument 3 holds a control character"},
        {"a C1 control character", kitWith([](DrumKit& kit) { kit.entries[0].name[0] = char(0x85); }),
         "instrument 1 holds a control character"},
    };
    // Name and keys differ from the \"New\" kits in the cases, so even a partly taken file would
    // show in the bytes.
    installKit(*d, numberedKit("Old", 60));
    setFixedText(d->values.KitName, KitNameSize, "old.kbr");
    d->session.Modified = false;
    for (const NotAKitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder.file("other.kbr");
        writeFileBytes(path, c.bytes);

        const WarningReport warning = LoadKitFile(*d, path.string());

        EXPECT_EQ(warning.code, WarningFileNotFound);
        EXPECT_TRUE(warning.detail.starts_with(path.string() + ": Not a kit file")) << warning.detail;
        EXPECT_NE(warning.detail.find(c.reason), std::string::npos) << warning.detail;
        EXPECT_EQ(kitBytesOf(currentKit(*d)), kitBytesOf(numberedKit("Old", 60)));
        EXPECT_EQ(fixedText(d->values.KitName, KitNameSize), "old.kbr");
        EXPECT_FALSE(d->session.Modified);
    }
}

TEST_F(KitFileTest, NamesKeepWhatTheFileHolds)
{
    DrumKit kit = numberedKit("K", 40);
    // 127 and 0 are the two ends of the key range, and both must load unchanged.
    kit.entries[4].key = 127;
    kit.entries[5].key = 0;
    // All ten bytes are letters, so there is no NUL; the name reads back as nine letters.
    std::memcpy(kit.entries[6].name, "TenLetters", 10);
    // A name ended early keeps the bytes behind its NUL, byte 9 included: they carry no meaning.
    std::memcpy(kit.entries[7].name, "Tom\0\1\2\3\4\5\6", 10);
    // The literal is split because a hex escape takes in all the hex digits that follow it, and
    // the b of \"bung\" is one.
    std::memcpy(kit.entries[8].name,
                "\xDC"
                "bung\0",
                6);  // Latin-1
    writeFileBytes(folder.file("odd.kbr"), kitBytesOf(kit));

    ASSERT_EQ(LoadKitFile(*d, folder.file("odd.kbr").string()).code, NoWarning);

    EXPECT_EQ(kitKey(*d, 4), 127);
    EXPECT_EQ(kitKey(*d, 5), 0);
    EXPECT_EQ(instrumentName(*d, 6), "TenLetter");
    // The bytes 1 to 6 would be control characters in a name, but behind the NUL they neither
    // cause a refusal nor get cleared.
    EXPECT_EQ(std::memcmp(d->tables.drumKit.entries[7].name, "Tom\0\1\2\3\4\5\6", 10), 0);
    EXPECT_EQ(instrumentName(*d, 8),
              "\xDC"
              "bung");
    // Entry 0 has key 40, so loading has also brought the table from key to line up to date.
    EXPECT_EQ(lineOfKey(*d, 40), 0);
    EXPECT_EQ(fixedText(d->values.KitName, KitNameSize), "odd.kbr");
    EXPECT_TRUE(d->session.Modified);
}

TEST_F(KitFileTest, SavedKitLoadsBackByteForByte)
{
    const DrumKit kit = numberedKit("Drum", 35);
    installKit(*d, kit);
    const auto path = folder.file("round.kbr");

    ASSERT_EQ(SaveKitFile(*d, path.string()).code, NoWarning);
    EXPECT_EQ(std::filesystem::file_size(path), 312u);
    EXPECT_EQ(readFileBytes(path), kitBytesOf(kit));
    // Saving renames the document's kit after the file, without its folder, just as loading does.
    EXPECT_EQ(fixedText(d->values.KitName, KitNameSize), "round.kbr");

    // Loading into a fresh document proves that the bytes came from the file and not from the kit
    // already installed in d.
    auto other = newDocument();
    ASSERT_EQ(LoadKitFile(*other, path.string()).code, NoWarning);
    EXPECT_EQ(kitBytesOf(currentKit(*other)), kitBytesOf(kit));
}

TEST_F(KitFileTest, MissingFileWarnsAndLeavesTheKit)
{
    installKit(*d, numberedKit("Old", 60));
    setFixedText(d->values.KitName, KitNameSize, "old.kbr");
    d->session.Modified = false;

    // The reason here is the system's text for a missing file, not the \"Not a kit file\" that a
    // readable but wrong file gets.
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
    // A file inside keeps the folder from being empty, so neither a rename over it nor a plain
    // remove can clear the way.
    writeFileBytes(folder.file("taken.kbr") / "inside", {1, 2, 3});
    setFixedText(d->values.KitName, KitNameSize, "old.kbr");
    // The second target fails for another reason: its parent folder does not exist, and saving
    // must not create it.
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
