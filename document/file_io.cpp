#include "document/file_io.h"

#include "platform/huge_pages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

constexpr const char* TemporaryPrefix = ".tarvenoli-save-";
constexpr int SymlinkHops = 40;  // as the kernel's own limit
constexpr std::time_t StaleAfterSeconds = 60;

// --- reading ---

struct ReadSource {
    int fd = -1;
    bool stream = false;  // size unknown: read until the end
    bool owned = false;
    ~ReadSource()
    {
        if (owned) ::close(fd);
    }
};

bool openSource(const std::string& path, StreamUse streams, ReadSource& source, FileError& error)
{
    error = FileError{path, 0, {}};
    if (streams == StreamUse::Accept && path == StreamName) {
        source.fd = STDIN_FILENO;
        source.stream = true;
        return true;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer before anything can be checked.
    source.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (source.fd < 0) {
        error.number = errno;
        return false;
    }
    source.owned = true;
    struct stat info {};
    if (::fstat(source.fd, &info) != 0) {
        error.number = errno;
        return false;
    }
    if (S_ISREG(info.st_mode)) return true;
    if (S_ISFIFO(info.st_mode) && streams == StreamUse::Accept) {
        // A stream is what was asked for: wait for its writer, as a blocking open does (a
        // non-blocking one would read an end of file before the writer came).
        const int blocking = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (blocking < 0) {
            error.number = errno;
            return false;
        }
        ::close(source.fd);
        source.fd = blocking;
        source.stream = true;
        return true;
    }
    if (S_ISDIR(info.st_mode))
        error.number = EISDIR;
    else
        error.ownText = "Not a regular file";
    return false;
}

// Reads until `size` bytes are in `out` or the file ends; the bytes read, or -1 (errno set).
ssize_t readUpTo(int fd, uint8_t* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += size_t(got);
    }
    return ssize_t(done);
}

// Reads on into `bytes` until they hold `wanted` bytes or the file ends. A stream grows piece
// by piece, so a short one holds little; a file is read up to its size.
bool readOn(const ReadSource& source, size_t wanted, std::vector<uint8_t>& bytes, FileError& error)
{
    if (!source.stream) {
        struct stat info {};
        ::fstat(source.fd, &info);
        wanted = std::min(wanted, std::max(size_t(info.st_size), bytes.size()));
    }
    constexpr size_t Piece = 64 * 1024;
    while (bytes.size() < wanted) {
        const size_t start = bytes.size();
        bytes.resize(source.stream ? std::min(wanted, start + Piece) : wanted);
        const size_t asked = bytes.size() - start;
        const ssize_t got = readUpTo(source.fd, bytes.data() + start, asked);
        if (got < 0) {
            error.number = errno;
            return false;
        }
        bytes.resize(start + size_t(got));
        if (size_t(got) < asked) break;  // the file ended
    }
    return true;
}

// False, with the refusal in `error`, when `head` is not how the signature's format starts.
bool signatureHolds(const FileSignature* signature, std::span<const uint8_t> head, FileError& error)
{
    if (!signature || signature->accepts(head)) return true;
    error.otherKind = true;
    error.ownText = signature->refusal;
    return false;
}

// The signature's bytes, read first; then everything up to maxSize + 1 bytes, so that a stream
// larger than maxSize is noticed without reading it to its end.
std::optional<std::vector<uint8_t>> readChecked(const ReadSource& source, size_t maxSize,
                                                const FileSignature* signature, FileError& error)
{
    std::vector<uint8_t> bytes;
    if (signature && !readOn(source, signature->size, bytes, error)) return std::nullopt;
    if (!signatureHolds(signature, bytes, error) || !readOn(source, maxSize + 1, bytes, error)) return std::nullopt;
    if (bytes.size() > maxSize) {
        error.number = EFBIG;
        return std::nullopt;
    }
    return bytes;
}

// --- writing ---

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

// The file that `path` finally names, following every symlink; the path itself when it is no
// link. A dangling link gives the name its last link points at.
std::optional<std::string> finalTarget(const std::string& path, FileError& error)
{
    std::string current = path;
    for (int hop = 0; hop < SymlinkHops; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) return current;  // a new file (its folder is checked when it is created)
            error.number = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode)) return current;
        std::string link(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            error.number = errno;
            return std::nullopt;
        }
        link.resize(size_t(length));
        current = link.starts_with('/') ? link : (std::filesystem::path(folderOf(current)) / link).string();
    }
    error.number = ELOOP;
    return std::nullopt;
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

std::optional<std::vector<uint8_t>> readFileHead(const std::string& path, size_t limit, FileError& error,
                                                 StreamUse streams)
{
    ReadSource source;
    std::vector<uint8_t> bytes;
    if (!openSource(path, streams, source, error) || !readOn(source, limit, bytes, error)) return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, size_t maxSize, FileError& error,
                                                  StreamUse streams, const FileSignature* signature)
{
    ReadSource source;
    if (!openSource(path, streams, source, error)) return std::nullopt;
    struct stat info {};
    if (!source.stream && ::fstat(source.fd, &info) == 0 && size_t(info.st_size) > maxSize) {
        error.number = EFBIG;
        return std::nullopt;
    }
    return readChecked(source, maxSize, signature, error);
}

namespace {

// Room for `size` bytes that is not zero-filled by us. A buffer of a huge page or more is taken
// from the system in whole huge pages: fresh memory faulted in 4 KiB at a time costs more than
// the whole parse of the file that fills it.
std::unique_ptr<uint8_t[], FileBytesRelease> uninitializedBytes(size_t size)
{
    if (size >= platform::HugePageBytes)
        if (void* pages = platform::mapHugePages(size))
            return std::unique_ptr<uint8_t[], FileBytesRelease>(static_cast<uint8_t*>(pages),
                                                                FileBytesRelease{platform::hugePagesRoom(size)});
    return std::unique_ptr<uint8_t[], FileBytesRelease>(new uint8_t[size]);
}

}  // namespace

void FileBytesRelease::operator()(uint8_t* bytes) const
{
    if (mappedBytes != 0)
        ::munmap(bytes, mappedBytes);
    else
        delete[] bytes;
}

std::optional<FileBytes> readWholeFileBytes(const std::string& path, size_t maxSize, FileError& error,
                                            StreamUse streams, const FileSignature* signature)
{
    ReadSource source;
    if (!openSource(path, streams, source, error)) return std::nullopt;
    FileBytes bytes;
    if (source.stream) {
        const auto read = readChecked(source, maxSize, signature, error);
        if (!read) return std::nullopt;
        bytes.size = read->size();
        bytes.data = uninitializedBytes(bytes.size);
        std::memcpy(bytes.data.get(), read->data(), bytes.size);
        return bytes;
    }
    struct stat info {};
    ::fstat(source.fd, &info);
    if (size_t(info.st_size) > maxSize) {
        error.number = EFBIG;
        return std::nullopt;
    }
    const size_t size = size_t(info.st_size);
    bytes.data = uninitializedBytes(size);
    const size_t headSize = signature ? std::min(signature->size, size) : 0;
    const ssize_t head = readUpTo(source.fd, bytes.data.get(), headSize);
    if (head < 0) {
        error.number = errno;
        return std::nullopt;
    }
    if (!signatureHolds(signature, {bytes.data.get(), size_t(head)}, error)) return std::nullopt;
    const ssize_t rest = readUpTo(source.fd, bytes.data.get() + head, size - size_t(head));
    if (rest < 0) {
        error.number = errno;
        return std::nullopt;
    }
    bytes.size = size_t(head + rest);  // a file that shrank while being read gives what was there
    return bytes;
}

FileWriter::~FileWriter() { discard(); }

bool FileWriter::fail(int number)
{
    error_.number = number;
    failed_ = true;
    discard();
    return false;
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
    // A file-size limit is then an ordinary write error (EFBIG) instead of the end of the process.
    static const bool sizeSignalIgnored = [] { return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
    (void)sizeSignalIgnored;

    discard();
    error_ = FileError{path, 0, {}};
    failed_ = false;
    direct_ = false;
    if (streams == StreamUse::Accept && path == StreamName) {
        fd_ = STDOUT_FILENO;
        direct_ = true;
        return true;
    }
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // Something that is not a file is written into, never replaced.
        if (S_ISDIR(existing.st_mode)) return fail(EISDIR);
        // Non-blocking, so a FIFO nobody reads is an error (ENXIO) instead of a hang.
        fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0 && errno == ENXIO && S_ISFIFO(existing.st_mode)) error_.ownText = "Nobody reads from this FIFO";
        if (fd_ < 0) return fail(errno);
        ownsFd_ = true;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        direct_ = true;
        return true;
    }
    const auto target = finalTarget(path, error_);
    if (!target) return fail(error_.number);
    target_ = *target;
    mode_ = defaultFileMode();
    if (::stat(target_.c_str(), &existing) == 0) {
        // Read-only means read-only, also for a user whom the system would let write.
        if ((existing.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0) return fail(EACCES);
        mode_ = existing.st_mode & 07777;
    }
    const std::string folder = folderOf(target_);
    removeStaleTemporaries(folder);
    std::string pattern = (std::filesystem::path(folder) / (std::string(TemporaryPrefix) + "XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return fail(errno);
    ownsFd_ = true;
    temporary_ = pattern;
    // Held until the file is renamed or removed: a later save sees that it is still being written.
    ::flock(fd_, LOCK_EX);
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

std::string absolutePath(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}
