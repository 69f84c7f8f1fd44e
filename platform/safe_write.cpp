#include "platform/safe_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace platform {

namespace {

constexpr const char* TemporaryPrefix = ".tarvenoli-save-";
constexpr int SymlinkHops = 40;  // as the kernel's own limit
constexpr std::time_t StaleAfterSeconds = 60;

mode_t defaultFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string folderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

// Whether the link at `link` may be followed. We follow links ourselves, so the kernel's rule for
// links in shared folders such as /tmp does not guard us: a link there is followed only when it
// belongs to the writer or to the folder's owner, else another user could plant one that points
// at the writer's files.
bool mayFollow(const std::string& link, const struct stat& linkInfo, FileError& error)
{
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0) {
        error.number = errno;
        return false;
    }
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (!shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid) return true;
    error.number = EACCES;
    error.ownText = "not following the link " + inQuotes(link) +
                    ": it lies in a sticky world-writable folder and belongs to neither you nor the folder's owner";
    return false;
}

// Where a path's links lead.
struct LinkWalk {
    std::string final;  // the last name reached
    bool exists = false;
    struct stat info {};  // of `final`, when it exists (never a link)
    bool throughLink = false;
};

// Follows `path` link by link; false, with the reason in `error`, for a link that must not be
// followed, a loop, or a name that cannot be looked at.
bool walkLinks(const std::string& path, LinkWalk& walk, FileError& error)
{
    std::string current = path;
    for (int hop = 0; hop <= SymlinkHops; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                error.number = errno;
                return false;
            }
            walk.final = current;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            walk.final = current;
            walk.exists = true;
            walk.info = info;
            return true;
        }
        if (hop == SymlinkHops || !mayFollow(current, info, error)) break;
        std::string link(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            error.number = errno;
            return false;
        }
        link.resize(size_t(length));
        const std::filesystem::path folder = std::filesystem::path(current).parent_path();
        current = link.starts_with('/') || folder.empty() ? link : (folder / link).string();
        walk.throughLink = true;
    }
    if (error.number == 0) error.number = ELOOP;
    return false;
}

// Removes our temporary files in `folder` that a killed save left: older than a minute and not
// locked by a save still writing them.
void removeStaleTemporaries(const std::string& folder)
{
    std::error_code failed;
    std::filesystem::directory_iterator entries(folder, failed);
    if (failed) return;
    const std::time_t now = std::time(nullptr);
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(TemporaryPrefix)) continue;
        const std::string path = entry.path().string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime > StaleAfterSeconds &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

}  // namespace

std::string FileError::reason() const
{
    if (!ownText.empty()) return ownText;
    return std::strerror(number);
}

std::string FileError::describe() const { return path + ": " + reason(); }

FileWriter::~FileWriter() { discard(); }

bool FileWriter::fail(int number)
{
    error_.number = number;
    failed_ = true;
    discard();
    return false;
}

bool FileWriter::refuse(const std::string& reason)
{
    error_.ownText = reason;
    return fail(0);
}

void FileWriter::discard()
{
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool FileWriter::open(const std::string& path, StreamUse streams)
{
    discard();
    error_ = FileError{path, 0, {}};
    failed_ = false;
    direct_ = false;
    if (streams == StreamUse::Accept && path == StreamName) {
        fd_ = STDOUT_FILENO;
        direct_ = true;
        return true;
    }
    LinkWalk walk;
    if (!walkLinks(path, walk, error_)) return fail(error_.number);
    if (!walk.exists) {
        if (!walk.throughLink) {
            target_ = walk.final;
            return openTemporary(nullptr);
        }
        // A link whose text names no file yet leads somewhere: /proc/self/fd/N of a pipe or a
        // terminal (as /dev/stdout is), which only the kernel can follow.
        struct stat followed {};
        if (::stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode))
            return openDirect(path, S_ISFIFO(followed.st_mode), true);
        return refuse("not writing through the dangling link to " + inQuotes(walk.final));
    }
    if (S_ISDIR(walk.info.st_mode)) return fail(EISDIR);
    // Something that is not a file is written into, never replaced.
    if (!S_ISREG(walk.info.st_mode)) return openDirect(walk.final, S_ISFIFO(walk.info.st_mode), false);
    // Read-only means read-only, also for a user whom the system would let write.
    if ((walk.info.st_mode & 0222) == 0 || ::access(walk.final.c_str(), W_OK) != 0) return fail(EACCES);
    if (walk.info.st_nlink > 1)
        return refuse("it has " + std::to_string(walk.info.st_nlink) +
                      " hard links, and replacing it would part it from its other names; it is left as it was");
    target_ = walk.final;
    return openTemporary(&walk.info);
}

bool FileWriter::openDirect(const std::string& path, bool fifo, bool followLinks)
{
    // Non-blocking, so a FIFO nobody reads is an error (ENXIO) instead of a hang.
    fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd_ < 0 && errno == ENXIO && fifo) error_.ownText = "Nobody reads from this FIFO";
    if (fd_ < 0) return fail(errno);
    ownsFd_ = true;
    // A regular file put there since it was looked at would be written over in place.
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0) return fail(errno);
    if (S_ISREG(opened.st_mode)) return refuse("it was replaced by a regular file while being opened");
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    direct_ = true;
    return true;
}

bool FileWriter::openTemporary(const struct stat* existing)
{
    // Never setuid or setgid: the new bytes are not the program someone marked so.
    mode_ = existing ? existing->st_mode & 0777 : defaultFileMode();
    const std::string folder = folderOf(target_);
    removeStaleTemporaries(folder);
    std::string pattern = (std::filesystem::path(folder) / (std::string(TemporaryPrefix) + "XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return fail(errno);
    ownsFd_ = true;
    temporary_ = pattern;
    // Held until the file is renamed or removed: a later save sees that it is still being written.
    ::flock(fd_, LOCK_EX);
    if (existing && (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())) {
        // The replaced file's owner and group: root may give both; anyone else its group, when
        // a member of it (otherwise the new file is the writer's, as the system decides).
        const bool given = ::fchown(fd_, existing->st_uid, existing->st_gid) == 0;
        if (!given && ::geteuid() == 0) return fail(errno);
        if (!given && ::fchown(fd_, uid_t(-1), existing->st_gid) != 0) errno = 0;
    }
    return true;
}

bool FileWriter::write(std::span<const uint8_t> bytes)
{
    if (failed_ || fd_ < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return fail(errno);
        if (wrote == 0) return fail(EIO);
        done += size_t(wrote);
    }
    return true;
}

bool FileWriter::commit()
{
    if (failed_ || fd_ < 0) return false;
    if (direct_) {
        const bool closed = !ownsFd_ || ::close(fd_) == 0;
        const int number = errno;
        fd_ = -1;
        ownsFd_ = false;
        return closed || fail(number);
    }
    if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) return fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    if (closed != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    return true;
}

bool writeFileSafely(const std::string& path, std::span<const uint8_t> bytes, FileError& error, StreamUse streams)
{
    FileWriter writer;
    const bool written = writer.open(path, streams) && writer.write(bytes) && writer.commit();
    error = writer.error();
    return written;
}

}  // namespace platform
