// The file layer under every kind of target, through the work file's writer and reader.
#include "document_fixture.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "document/file_io.h"
#include "document/warnings.h"
#include "document/work_file.h"
#include "midifile/midi_file.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing_support::readFileBytes;
using testing_support::writeFileBytes;

// Compared as a whole after a refused or failed save, so a target that was cut short or partly
// overwritten shows up.
const Bytes OldBytes{'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
// Linux file systems commonly allow 255 bytes for a name. A temporary named after this target with
// the 16-byte prefix ".tarvenoli-save-" in front would need 266, so such a scheme would fail here.
const std::string LongName = std::string(246, 'n') + ".rvx";  // 250 bytes

// Uses lstat, so a symbolic link reports itself and not what it points to. A missing path gives 0,
// which matches none of the file types tested for.
mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Looks at the direct entries of the folder, not into subfolders. The order is whatever the
// directory gives, so callers that compare lists must sort.
std::vector<std::string> temporariesIn(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".tarvenoli-save-"))
            found.push_back(entry.path().filename().string());
    return found;
}

// Runs `body` in a child process; its exit code, or 128 + the signal that ended it.
int inChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    // _exit leaves without running the fixture's destructors or flushing output buffers copied
    // from the parent, so cleaning up stays with the parent. An exit code keeps 8 bits, so `body`
    // must return 0 to 255.
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by SIGKILL (9), for example, gives 137, so a crash cannot pass for the 0 of
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Gives every file test its own folder and a document with two patterns in use. The 77 in pattern
// 1 is the mark by which a test can tell that this document was loaded back.
class FileLayerTest : public DocumentTest {
public:  // the case tables below set themselves up through these
    testing_support::TemporaryFolder folder;
    // Read end of a FIFO that has to stay open while a save writes into it; -1 when there is none.
    // Whoever closes it before the destructor must set it back to -1.
    int pipeReader = -1;

    FileLayerTest()
    {
        usePatterns(2);
        setCellAt(d, 1, 3, 5, 77);
        setPatternTitle(d, 1, "saved");
    }
    ~FileLayerTest() override
    {
        if (pipeReader >= 0) ::close(pipeReader);
    }

    fs::path file(const std::string& name) const { return folder.file(name); }
    fs::path old(const std::string& name, mode_t mode = 0644) const
    {
        // The bytes go in before the mode is set, since a mode such as 0444 would keep an ordinary
        // user from writing them. The separate chmod also makes the mode exact, whatever the umask
        // is.
        writeFileBytes(file(name), OldBytes);
        ::chmod(file(name).c_str(), mode);
        return file(name);
    }
};

// One kind of save target. `target` runs in an empty folder before the save and `check` after it,
// on the same fixture.
struct WriteCase {
    const char* name;
    std::function<std::string(FileLayerTest&)> target;  // sets the case up, gives the path to save to
    bool saved;
    // The text after "path: " in the warning's detail, so it is compared exactly.
    std::string reason;  // the detail's reason when refused
    std::function<void(FileLayerTest&, const std::string& target)> check;
};

TEST_F(FileLayerTest, WriterHandlesEveryKindOfTarget)
{
    // The saves leave the document alone, so one encoding made up front serves as the expected
    // content for all cases.
    const Bytes saved = encodeWorkFile(d);
    const auto holdsNew = [&](const fs::path& path) { EXPECT_EQ(readFileBytes(path), saved) << path; };
    const auto holdsOld = [&](const fs::path& path) { EXPECT_EQ(readFileBytes(path), OldBytes) << path; };
    const WriteCase cases[] = {
        {"symlink: the final file is replaced, the link and the mode stay",
         [](FileLayerTest& t) {
             // 0640 differs from the 0644 that `old` gives by default, so a replacement made with
             // a fixed usual mode would be noticed.
             t.old("real.rvx", 0640);
             fs::create_symlink("real.rvx", t.file("link.rvx"));
             return t.file("link.rvx").string();
         },
         true, "",
         [&](FileLayerTest& t, const std::string&) {
             EXPECT_TRUE(S_ISLNK(modeOf(t.file("link.rvx"))));
             holdsNew(t.file("real.rvx"));
             // The mask drops the file type and keeps the permission, set-ID and sticky bits.
             EXPECT_EQ(modeOf(t.file("real.rvx")) & 07777, 0640u);
         }},
        {"symlink chain, relative to each link's folder",
         [](FileLayerTest& t) {
             fs::create_directory(t.file("sub"));
             t.old("sub/real.rvx");
             // The link text "sub/real.rvx" counts from the folder that holds second.rvx, not from
             // the working directory of the test. A writer that follows the chain by hand has to
             // join it to the link's own folder.
             fs::create_symlink("sub/real.rvx", t.file("second.rvx"));
             fs::create_symlink(t.file("second.rvx"), t.file("first.rvx"));
             return t.file("first.rvx").string();
         },
         true, "",
         [&](FileLayerTest& t, const std::string&) {
             EXPECT_TRUE(S_ISLNK(modeOf(t.file("first.rvx"))));
             EXPECT_TRUE(S_ISLNK(modeOf(t.file("second.rvx"))));
             holdsNew(t.file("sub/real.rvx"));
         }},
        {"dangling link: refused, nothing made where it points",
         [](FileLayerTest& t) {
             // Opening this link with O_CREAT would create made.rvx, so the writer has to notice
             // the missing end before it opens anything for writing.
             fs::create_symlink("made.rvx", t.file("link.rvx"));
             return t.file("link.rvx").string();
         },
         false, "not writing through the dangling link to '" + file("made.rvx").string() + "'",
         [&](FileLayerTest& t, const std::string&) {
             EXPECT_TRUE(S_ISLNK(modeOf(t.file("link.rvx"))));
             EXPECT_FALSE(fs::exists(t.file("made.rvx")));
         }},
        {"FIFO nobody reads: refused, not replaced",
         [](FileLayerTest& t) {
             ::mkfifo(t.file("pipe").c_str(), 0644);
             // An ordinary open for writing waits until somebody opens the FIFO for reading.
             // Nobody does here, so a writer that waited would hang the test.
             return t.file("pipe").string();
         },
         false, "Nobody reads from this FIFO",
         [](FileLayerTest& t, const std::string&) { EXPECT_TRUE(S_ISFIFO(modeOf(t.file("pipe")))); }},
        {"FIFO with a reader: written into",
         [](FileLayerTest& t) {
             ::mkfifo(t.file("pipe").c_str(), 0644);
             // O_NONBLOCK lets the read end open although there is no writer yet. It must be open
             // before the save starts, and as nothing is read until the save has returned, the
             // whole file has to fit into the pipe's buffer.
             t.pipeReader = ::open(t.file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
             return t.file("pipe").string();
         },
         true, "",
         [&](FileLayerTest& t, const std::string&) {
             EXPECT_TRUE(S_ISFIFO(modeOf(t.file("pipe"))));
             // One byte more than expected, so that surplus output would change the count that
             // read returns.
             Bytes got(saved.size() + 1);
             EXPECT_EQ(::read(t.pipeReader, got.data(), got.size()), ssize_t(saved.size()));
             got.resize(saved.size());
             EXPECT_EQ(got, saved);
         }},
        {"/dev/null: written into, stays a device", [](FileLayerTest&) { return std::string("/dev/null"); }, true, "",
         [](FileLayerTest&, const std::string& target) { EXPECT_TRUE(S_ISCHR(modeOf(target))); }},
        {"read-only file: refused, also for a user the system lets write",
         [](FileLayerTest& t) { return t.old("locked.rvx", 0444).string(); }, false, std::strerror(EACCES),
         [&](FileLayerTest& t, const std::string&) {
             // Renaming a new file over this one needs write permission on the folder, not on the
             // file, and root may write to it anyway. The refusal therefore cannot be left to a
             // failing rename or open.
             holdsOld(t.file("locked.rvx"));
             EXPECT_EQ(modeOf(t.file("locked.rvx")) & 07777, 0444u);
         }},
        {"directory",
         [](FileLayerTest& t) {
             fs::create_directory(t.file("folder.rvx"));
             // The file inside shows that the refused save did not clear out or replace the
             // folder.
             t.old("folder.rvx/inside");
             return t.file("folder.rvx").string();
         },
         false, std::strerror(EISDIR),
         [&](FileLayerTest& t, const std::string&) { holdsOld(t.file("folder.rvx/inside")); }},
        {"missing folder", [](FileLayerTest& t) { return t.file("missing/song.rvx").string(); }, false,
         std::strerror(ENOENT),
         [](FileLayerTest& t, const std::string&) { EXPECT_FALSE(fs::exists(t.file("missing"))); }},
        {"a 250-byte name", [](FileLayerTest& t) { return t.old(LongName).string(); }, true, "",
         [&](FileLayerTest& t, const std::string&) { holdsNew(t.file(LongName)); }},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileLayerTest& t = *this;
        // Cases reuse names such as link.rvx and pipe, so each one starts from an empty folder.
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        // Builds the files of the case, so it has to run before the save.
        const std::string target = c.target(t);
        const WarningReport warning = SaveWorkFile(d, target);
        // The refusals here share one code; the reason in the detail tells them apart.
        EXPECT_EQ(warning.code, c.saved ? NoWarning : WarningFileNotFound);
        EXPECT_EQ(warning.detail, c.saved ? "" : target + ": " + c.reason);
        c.check(t, target);
        // Holds for refused saves as well as for successful ones: a temporary must not outlive the
        // call.
        EXPECT_TRUE(temporariesIn(folder.path()).empty());
        // Setting the member to -1 keeps the destructor from closing the same number again, which
        // might belong to another file by then.
        if (pipeReader >= 0) ::close(std::exchange(pipeReader, -1));
    }
}

TEST_F(FileLayerTest, SizeLimitIsAWriteErrorAndKeepsTheOldFile)
{
    const fs::path target = old("song.rvx");
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) setCellAt(d, 1, line, step, 9);  // about 7 KB
    // In a child: the limit must not reach the other tests. The programs ignore the size
    // signal, as here, so that the limit is a write error.
    const int result = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A write that crosses 2048 bytes is cut short there without an error, and the next one
        // fails with EFBIG. The writer has to carry on after a short write to learn the reason.
        rlimit small{2048, 2048};
        // Failed expectations in the child would not reach the parent's test result, so each kind
        // of failure has its own exit code: 10 for the setup, 11 for the warning's code, 12 for
        // its text.
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 10;
        const WarningReport warning = SaveWorkFile(d, target.string());
        if (warning.code != WarningFileNotFound) return 11;
        return warning.detail == target.string() + ": " + std::strerror(EFBIG) ? 0 : 12;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFileBytes(target), OldBytes);
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
}

TEST_F(FileLayerTest, FullFilesystemIsAWriteErrorAndKeepsTheOldFile)
{
    // Kept apart from the codes 1 to 4 below, so that a system which forbids the mount leads to a
    // skip and not to a failure.
    constexpr int CannotMount = 77;
    const fs::path mountPoint = file("small");
    fs::create_directory(mountPoint);
    const fs::path target = mountPoint / "song.rvx";
    const int result = inChild([&] {
        // A private mount namespace (as a user namespace's root when we are not root) holding
        // a tiny tmpfs; nothing of it is seen outside the child.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return CannotMount;
        // The mounts are made private first; otherwise the tmpfs could spread to the namespace of
        // the parent. The namespace ends with the child and takes the mount along, so nothing has
        // to be unmounted.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return CannotMount;
        // Written after the mount, which would otherwise hide it, and before the filler, while
        // there is still room.
        writeFileBytes(target, OldBytes);
        const int filler = ::open((mountPoint / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::vector<char> block(4096, 'x');
        // Goes on until write fails. With 64 KB in all, that is after at most 16 blocks of 4096
        // bytes.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        const WarningReport warning = SaveWorkFile(d, target.string());
        if (warning.code != WarningFileNotFound) return 1;
        if (warning.detail != target.string() + ": " + std::strerror(ENOSPC)) return 2;
        // Checked inside the child, since the parent does not see this file system.
        if (readFileBytes(target) != OldBytes) return 3;
        return temporariesIn(mountPoint).empty() ? 0 : 4;
    });
    if (result == CannotMount)
        GTEST_SKIP() << "no private mount namespace here (unshare or mount refused), so no full filesystem to test";
    EXPECT_EQ(result, 0);
}

TEST_F(FileLayerTest, NextSaveRemovesOnlyStaleTemporariesOfOurs)
{
    const auto make = [&](const std::string& name, int ageSeconds) {
        writeFileBytes(file(name), {1, 2, 3});
        // Sets the access and the modification time back by the same age, so the file looks old
        // without any waiting.
        const timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        ::utimensat(AT_FDCWD, file(name).c_str(), times, 0);
    };
    make(".tarvenoli-save-stale1", 120);
    make(".tarvenoli-save-fresh1", 5);    // a save that may still be running
    make(".tarvenoli-save-locked", 120);  // old, but a save still holds it
    make(".other-program-temp", 120);     // not ours
    // An flock lock belongs to the opened file, not to the process. A save in this same process
    // that opens the file anew therefore meets the lock as it would that of another program.
    const int holder = ::open(file(".tarvenoli-save-locked").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // Saving beside these files sets off the clean-up; its age limit must lie between 5 and 120
    // seconds for the list below to hold.
    EXPECT_EQ(SaveWorkFile(d, file("song.rvx").string()).code, NoWarning);
    ::close(holder);
    std::vector<std::string> left = temporariesIn(folder.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".tarvenoli-save-fresh1", ".tarvenoli-save-locked"}));
    // Checked by itself, because temporariesIn lists names with our prefix and would not miss this
    // one.
    EXPECT_TRUE(fs::exists(file(".other-program-temp")));
}

struct ReadCase {
    const char* name;
    // Gets the bytes of a valid work file, sets up the source and returns the path to load.
    std::function<std::string(FileLayerTest&, const Bytes& good)> target;
    std::string reason;  // empty: the file loads
};

TEST_F(FileLayerTest, ReaderHandlesEveryKindOfSource)
{
    // Encoded while the cell still holds 77; the loop below changes the document.
    const Bytes good = encodeWorkFile(d);
    const auto writeGood = [](FileLayerTest& t, const Bytes& bytes, const std::string& name) {
        writeFileBytes(t.file(name), bytes);
        return t.file(name);
    };
    const ReadCase cases[] = {
        {"symlink",
         [&](FileLayerTest& t, const Bytes& b) {
             writeGood(t, b, "real.rvx");
             fs::create_symlink("real.rvx", t.file("link.rvx"));
             return t.file("link.rvx").string();
         },
         ""},
        {"symlink chain",
         [&](FileLayerTest& t, const Bytes& b) {
             writeGood(t, b, "real.rvx");
             fs::create_symlink("real.rvx", t.file("second.rvx"));
             fs::create_symlink("second.rvx", t.file("first.rvx"));
             return t.file("first.rvx").string();
         },
         ""},
        {"dangling link",
         [](FileLayerTest& t, const Bytes&) {
             fs::create_symlink("gone.rvx", t.file("link.rvx"));
             return t.file("link.rvx").string();
         },
         std::strerror(ENOENT)},
        {"FIFO without a writer: refused at once, no hang",
         [](FileLayerTest& t, const Bytes&) {
             ::mkfifo(t.file("pipe.rvx").c_str(), 0644);
             // An ordinary open for reading would wait for a writer here. Streams are not accepted
             // in this call, so the reader has to turn the FIFO down without waiting.
             return t.file("pipe.rvx").string();
         },
         "Not a regular file"},
        {"/dev/null", [](FileLayerTest&, const Bytes&) { return std::string("/dev/null"); }, "Not a regular file"},
        {"read-only file",
         [&](FileLayerTest& t, const Bytes& b) {
             const fs::path path = writeGood(t, b, "locked.rvx");
             ::chmod(path.c_str(), 0444);
             return path.string();
         },
         ""},
        {"directory",
         [](FileLayerTest& t, const Bytes&) {
             // A directory gives the system's own reason, unlike the FIFO and the device, which
             // give "Not a regular file".
             fs::create_directory(t.file("folder.rvx"));
             return t.file("folder.rvx").string();
         },
         std::strerror(EISDIR)},
        {"missing folder", [](FileLayerTest& t, const Bytes&) { return t.file("missing/song.rvx").string(); },
         std::strerror(ENOENT)},
        {"a 250-byte name", [&](FileLayerTest& t, const Bytes& b) { return writeGood(t, b, LongName).string(); }, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        // Moves the document away from the saved state, so that the 77 expected below can only
        // come from this load and not from an earlier case.
        usePatterns(1);
        setCellAt(d, 1, 3, 5, 0);
        // A refused load must leave the document as it was, which is compared through its
        // encoding.
        const Bytes before = encodeWorkFile(d);
        const std::string target = c.target(*this, good);
        const bool loads = c.reason.empty();
        const WarningReport warning = LoadWorkFile(d, target);
        EXPECT_EQ(warning.code, loads ? NoWarning : WarningFileNotFound);
        EXPECT_EQ(warning.detail, loads ? "" : target + ": " + c.reason);
        if (loads)
            EXPECT_EQ(cellAt(d, 1, 3, 5), 77);
        else
            EXPECT_EQ(encodeWorkFile(d), before);
    }
}

TEST_F(FileLayerTest, HeadReadTakesOnlyWhatTheFormatUses)
{
    // A sparse file of 3 GB: a whole read would take seconds and gigabytes.
    const fs::path huge = file("huge.kbr");
    // 400 real bytes are more than the 312 asked for, so a head that came back too long would be
    // noticed. Growing the file adds a hole that reads as zeros and takes hardly any disk space.
    writeFileBytes(huge, Bytes(400, 0x41));
    fs::resize_file(huge, uint64_t(3) << 30);
    FileError error;
    const auto head = readFileHead(huge.string(), 312, error);
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, Bytes(312, 0x41));
    // The same file goes over the limit for a whole read and is refused with EFBIG.
    EXPECT_FALSE(readWholeFile(huge.string(), MaxWorkFileSize, error));
    EXPECT_EQ(error.describe(), huge.string() + ": " + std::strerror(EFBIG));
}

// Large files go into huge pages, small ones into a plain buffer: both give the file's bytes,
// and the size limit holds.
TEST_F(FileLayerTest, WholeFileBytesAreTheFileOnEitherSideOfTheHugePageSize)
{
    // Covers the empty file, a small one, one byte below 2 MiB, exactly 2 MiB, and 5 MiB, which is
    // not reached by one 2 MiB page.
    for (const size_t size : {size_t(0), size_t(1000), (size_t(2) << 20) - 1, size_t(2) << 20, size_t(5) << 20}) {
        SCOPED_TRACE(size);
        Bytes bytes(size);
        // i * 7 alone repeats every 256 bytes, which would make all 4096-byte pages alike. The
        // second term shifts each page by one: byte 0 is 0 and byte 4096 is 1, so neighbouring
        // pages that were swapped would show.
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 4096);
        writeFileBytes(file("data.mid"), bytes);
        FileError error;
        const auto read = readWholeFileBytes(file("data.mid").string(), size_t(8) << 20, error);
        ASSERT_TRUE(read);
        EXPECT_TRUE(std::ranges::equal(read->view(), bytes));
        // For the empty file size - 1 would wrap round to the largest size_t and limit nothing.
        if (size == 0) continue;
        // A limit one byte below the size must refuse the file.
        EXPECT_FALSE(readWholeFileBytes(file("data.mid").string(), size - 1, error));
        EXPECT_EQ(error.number, EFBIG);
    }
}

// The bytes are the program's own: another program cutting the file short after the read (even
// to nothing) changes nothing of what is being parsed, and never ends the process.
TEST_F(FileLayerTest, WholeFileBytesOutliveTheFileBeingCutShort)
{
    // 3 MiB lies above the huge page size, so this takes the path for large files.
    const Bytes bytes(size_t(3) << 20, 0x5A);
    writeFileBytes(file("data.mid"), bytes);
    FileError error;
    const auto read = readWholeFileBytes(file("data.mid").string(), size_t(4) << 20, error);
    ASSERT_TRUE(read);
    // Had the view been a mapping of the file, touching it after this cut would raise SIGBUS and
    // end the process.
    std::filesystem::resize_file(file("data.mid"), 0);
    EXPECT_TRUE(std::ranges::equal(read->view(), bytes));
}

// Redirects one of the standard streams to a pipe while it lives.
class StreamRedirect {
public:
    // Keeps a duplicate of the real stream so that it can be put back later.
    explicit StreamRedirect(int stream) : stream_(stream), saved_(::dup(stream))
    {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) ADD_FAILURE() << "no pipe";
        // Standard input takes the read end and leaves the write end to the test; an output stream
        // takes the write end and leaves the read end.
        const bool input = stream == STDIN_FILENO;
        ::dup2(ends[input ? 0 : 1], stream);
        ::close(ends[input ? 0 : 1]);
        other_ = ends[input ? 1 : 0];
    }
    ~StreamRedirect()
    {
        // Puts the real stream back while saved_ is still open; after the close there would be
        // nothing to restore from.
        restore();
        ::close(saved_);
        closeOtherEnd();
    }
    int otherEnd() const { return other_; }
    // May be called again, as the destructor does: the second time it closes -1, which merely
    // fails.
    void closeOtherEnd() { ::close(std::exchange(other_, -1)); }
    // Replacing the stream also closes the pipe end it stood for. For standard output that is the
    // last write end, so a reader then gets to the end of the data.
    void restore() const { ::dup2(saved_, stream_); }

private:
    int stream_;
    int saved_;
    int other_ = -1;
};

// A stream is refused as soon as its first bytes show that it is of another kind: what follows
// them stays unread (as much of /dev/zero as of this pipe).
TEST_F(FileLayerTest, AStreamOfAnotherKindIsRefusedAfterItsFirstBytes)
{
    // Everything is written before anybody reads, so start and rest together must fit into the
    // buffer, commonly 64 KB on Linux; more would block the test.
    const Bytes rest(60000, 0);  // within a pipe's buffer
    const auto unreadAfter = [&rest](std::string_view start, const std::function<void()>& read) {
        StreamRedirect in(STDIN_FILENO);
        Bytes bytes(start.begin(), start.end());
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        EXPECT_EQ(::write(in.otherEnd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        // With the last write end closed, a reader that takes everything comes to an end and does
        // not wait for more.
        in.closeOtherEnd();
        read();
        int unread = 0;
        ::ioctl(STDIN_FILENO, FIONREAD, &unread);
        // Counted while the redirect still lives, since standard input is the pipe only until
        // then.
        return size_t(unread);
    };
    WarningReport warning;
    // Two bytes decide here: all 60000 that follow "XX" must still be in the pipe. The MIDI case
    // below decides on four.
    EXPECT_EQ(unreadAfter("XX", [&] { EXPECT_FALSE(ReadWorkFile(StreamName, warning, StreamUse::Accept)); }),
              rest.size());
    EXPECT_EQ(warning.code, WarningNotAWorkFile);
    EXPECT_EQ(warning.detail, "-: Starts with neither \"20\" nor \"RV\"");

    FileError error;
    EXPECT_EQ(unreadAfter("RIFF", [&] { EXPECT_FALSE(OpenMidiFile(StreamName, &error, StreamUse::Accept)); }),
              rest.size());
    EXPECT_EQ(error.describe(), "-: Not a Standard MIDI File");

    // One of its own kind is read to its end.
    EXPECT_EQ(unreadAfter("MThd", [&] { OpenMidiFile(StreamName, &error, StreamUse::Accept); }), 0u);
}

TEST_F(FileLayerTest, DashIsAStreamOnlyWhereStreamsAreAccepted)
{
    const Bytes bytes{'2', '0', 1, 2, 3};
    FileError error;
    {
        StreamRedirect in(STDIN_FILENO);
        ASSERT_EQ(::write(in.otherEnd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        // A whole read goes on to the end of the stream, which comes only when the write end is
        // closed.
        in.closeOtherEnd();
        const auto read = readWholeFile(StreamName, 1000, error, StreamUse::Accept);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, bytes);
    }
    {
        StreamRedirect out(STDOUT_FILENO);
        EXPECT_TRUE(writeFileSafely(StreamName, bytes, error, StreamUse::Accept));
        // Done before the pipe is read: later test messages go to the real output again, and if
        // nothing was written the read returns 0 and does not wait.
        out.restore();
        Bytes got(bytes.size());
        EXPECT_EQ(::read(out.otherEnd(), got.data(), got.size()), ssize_t(bytes.size()));
        EXPECT_EQ(got, bytes);
    }
    {
        // A named FIFO is read as a stream too, waiting for its writer.
        const fs::path fifo = folder.file("stream");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        // Opening a FIFO blocks until the other side opens it too, so reader and writer need a
        // process each.
        const pid_t writer = ::fork();
        if (writer == 0) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            const bool wrote = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
            ::_exit(wrote ? 0 : 1);
        }
        const auto read = readWholeFile(fifo.string(), 1000, error, StreamUse::Accept);
        // A read that never opened the FIFO leaves the writer waiting for a reader.
        if (!read) ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        // Comes after the child has been waited for, because a failed ASSERT leaves the test at
        // once.
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, bytes);
    }
    // Elsewhere "-" is a file of that name.
    const fs::path here = fs::current_path();
    // "-" is a relative name, so the file lands in the working directory. That directory belongs
    // to the whole process and is set back at the end for the other tests.
    fs::current_path(folder.path());
    EXPECT_TRUE(writeFileSafely(StreamName, bytes, error));
    EXPECT_EQ(readFileBytes(folder.file("-")), bytes);
    fs::current_path(here);
}

}  // namespace
