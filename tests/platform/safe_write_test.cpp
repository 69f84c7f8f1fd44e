// What a save keeps and what it refuses: planted and dangling links, the replaced file's owner,
// group and mode, hard links.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/safe_write.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::FileError;
using platform::writeFileSafely;
using testing_support::readFileBytes;
using testing_support::writeFileBytes;

// Saves over real files in temporary folders through writeFileSafely and checks what is left on
// disk. The usual path is to write OldBytes, arrange links, owner or mode, save NewBytes, then
// compare the return value, the FileError text and the disk state. statOf supplies the owner, mode
// and link facts, and readFileBytes tells old content from new. The two tests that hand files to
// another user skip themselves unless run as root.
const Bytes OldBytes{'o', 'l', 'd'};
const Bytes NewBytes{'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'};
// Differs from root's 0 and from OtherGroup, so a lost owner or a swapped user and group would
// show.
constexpr uid_t OtherUser = 4321;
constexpr gid_t OtherGroup = 8765;

struct stat statOf(const fs::path& path)
{
    // Zeroed because a failed lstat is only an EXPECT: the caller then goes on with mode 0 instead
    // of indeterminate values.
    struct stat info {};
    // lstat describes the link itself; stat would follow it, and the S_ISLNK checks could not
    // succeed.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

bool isRoot() { return ::geteuid() == 0; }

// A link in a folder of the given mode and owner, planted by `linkOwner`, that points at a file
// of the writer's elsewhere: followed only where the kernel's rule for shared folders allows.
struct PlantedLinkCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
};

TEST(SafeWrite, LinkInAStickyWorldWritableFolderIsFollowedOnlyWhenItsOwnerMayPointThere)
{
    if (!isRoot()) GTEST_SKIP() << "planting a link of another user needs root";
    // Only the first row is refused: bits 01000 and 0002 are both set, and link owner 4321 is
    // neither the writer (0) nor the folder's owner (0). Each later row changes one of these
    // conditions, which is enough to have the link followed. Writing the writer as 0 relies on the
    // root check above.
    const PlantedLinkCase cases[] = {
        {"sticky world-writable, another user's link", 01777, 0, OtherUser, false},
        {"sticky world-writable, the writer's own link", 01777, 0, 0, true},
        {"sticky world-writable, the folder owner's link", 01777, OtherUser, OtherUser, true},
        {"world-writable without the sticky bit", 0777, 0, OtherUser, true},
        {"sticky, not world-writable", 01775, 0, OtherUser, true},
    };
    for (const PlantedLinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TemporaryFolder folder;
        const fs::path victim = folder.file("victim.rvx"), shared = folder.file("shared");
        writeFileBytes(victim, OldBytes);
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
        // Set by chmod because the mode a new directory gets is cut by the umask.
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const fs::path link = shared / "song.rvx";
        fs::create_symlink(victim, link);
        // lchown changes the link's own owner; chown would go through it and give the victim away
        // instead.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
        // Reached straight and at the end of a chain from a folder of the writer's.
        const fs::path first = folder.file("first.rvx");
        fs::create_symlink(link, first);
        for (const fs::path& target : {link, first}) {
            // Needed on each pass, since a followed save through the first target has already put
            // NewBytes in the victim.
            writeFileBytes(victim, OldBytes);
            FileError error;
            EXPECT_EQ(writeFileSafely(target.string(), NewBytes, error), c.followed) << error.describe();
            EXPECT_EQ(readFileBytes(victim), c.followed ? NewBytes : OldBytes);
            EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
            if (!c.followed) {
                // The message opens with the path the caller gave but blames the planted link, so
                // for `first` the two paths differ.
                EXPECT_EQ(error.describe(), target.string() + ": not following the link '" + link.string() +
                                                "': it lies in a sticky world-writable folder and belongs to "
                                                "neither you nor the folder's owner");
            }
        }
    }
}

TEST(SafeWrite, DanglingLinkIsRefusedNamingTheLinkAndWhereItPoints)
{
    testing_support::TemporaryFolder folder;
    const fs::path link = folder.file("link.rvx"), second = folder.file("second.rvx");
    // A relative target is resolved from the folder holding the link, not from the working
    // directory.
    fs::create_symlink("second.rvx", link);
    fs::create_symlink("sub/gone.rvx", second);  // the chain ends at a name that is not there
    // With the parent folder present, writing through the chain could create gone.rvx, so the
    // empty folder checked below means something.
    fs::create_directory(folder.file("sub"));
    FileError error;
    EXPECT_FALSE(writeFileSafely(link.string(), NewBytes, error));
    EXPECT_EQ(error.describe(), link.string() + ": not writing through the dangling link to '" +
                                    (folder.path() / "sub/gone.rvx").string() + "'");
    EXPECT_FALSE(fs::exists(folder.file("sub/gone.rvx")));
    EXPECT_TRUE(fs::is_empty(folder.file("sub")));
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
}

TEST(SafeWrite, RootKeepsTheOwnerGroupAndModeOfTheFileItReplaces)
{
    if (!isRoot()) GTEST_SKIP() << "giving a file to another user needs root";
    testing_support::TemporaryFolder folder;
    const fs::path target = folder.file("theirs.rvx");
    writeFileBytes(target, OldBytes);
    ASSERT_EQ(::chown(target.c_str(), OtherUser, OtherGroup), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    FileError error;
    ASSERT_TRUE(writeFileSafely(target.string(), NewBytes, error)) << error.describe();
    const struct stat after = statOf(target);
    EXPECT_EQ(readFileBytes(target), NewBytes);
    EXPECT_EQ(after.st_uid, OtherUser);
    EXPECT_EQ(after.st_gid, OtherGroup);
    // The mask drops the file type bits: 0100640 & 07777 is 0640.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST(SafeWrite, SetuidAndSetgidAreNotCarriedOntoTheNewFile)
{
    testing_support::TemporaryFolder folder;
    for (const mode_t mode : {mode_t(04755), mode_t(02755), mode_t(06750)}) {
        SCOPED_TRACE(mode);
        const fs::path target = folder.file("tool");
        writeFileBytes(target, OldBytes);
        // Comes after the write, because writing to a file can clear its setuid and setgid bits.
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_EQ(statOf(target).st_mode & 07777, mode);  // the system let us set them
        FileError error;
        ASSERT_TRUE(writeFileSafely(target.string(), NewBytes, error)) << error.describe();
        // Only the permission bits survive: 04755 and 02755 become 0755, and 06750 becomes 0750.
        EXPECT_EQ(statOf(target).st_mode & 07777, mode & 0777);
    }
}

// Replacing one name of a file with several would leave the others with the old bytes: refused,
// with every name still one file holding the old bytes.
TEST(SafeWrite, FileWithHardLinksIsRefusedAndStaysOneFile)
{
    testing_support::TemporaryFolder folder;
    const fs::path name = folder.file("song.rvx"), other = folder.file("other.rvx");
    writeFileBytes(name, OldBytes);
    fs::create_hard_link(name, other);
    // A symbolic link has its own inode, so the link count of the song stays 2.
    fs::create_symlink("song.rvx", folder.file("link.rvx"));
    // Nothing is reset between passes: each refusal has to leave the files fit for the next one.
    for (const fs::path& target : {name, other, folder.file("link.rvx")}) {
        SCOPED_TRACE(target);
        FileError error;
        EXPECT_FALSE(writeFileSafely(target.string(), NewBytes, error));
        EXPECT_EQ(error.describe(), target.string() +
                                        ": it has 2 hard links, and replacing it would part it from its other names; "
                                        "it is left as it was");
        EXPECT_EQ(statOf(name).st_ino, statOf(other).st_ino);
        EXPECT_EQ(statOf(name).st_nlink, 2u);
        EXPECT_EQ(readFileBytes(other), OldBytes);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3);  // no temporaries
}

}  // namespace
