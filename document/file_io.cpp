#include "document/file_io.h"

#include "platform/huge_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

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

// At most `limit` bytes of the open source; a stream that holds more than `limit` bytes gives
// limit + 1 when `noticeMore` is set, so the caller can refuse it.
std::optional<std::vector<uint8_t>> readSource(const ReadSource& source, size_t limit, bool noticeMore,
                                               FileError& error)
{
    std::vector<uint8_t> bytes;
    if (!source.stream) {
        struct stat info {};
        ::fstat(source.fd, &info);
        const size_t size = size_t(info.st_size);
        bytes.resize(std::min(size, limit + (noticeMore ? 1 : 0)));
        const ssize_t got = readUpTo(source.fd, bytes.data(), bytes.size());
        if (got < 0) {
            error.number = errno;
            return std::nullopt;
        }
        bytes.resize(size_t(got));
        return bytes;
    }
    constexpr size_t Piece = 64 * 1024;
    const size_t wanted = noticeMore ? limit + 1 : limit;
    while (bytes.size() < wanted) {
        const size_t start = bytes.size();
        bytes.resize(std::min(wanted, start + Piece));
        const ssize_t got = readUpTo(source.fd, bytes.data() + start, bytes.size() - start);
        if (got < 0) {
            error.number = errno;
            return std::nullopt;
        }
        bytes.resize(start + size_t(got));
        if (size_t(got) < Piece && bytes.size() < wanted) break;  // the stream ended
    }
    return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> readFileHead(const std::string& path, size_t limit, FileError& error,
                                                 StreamUse streams)
{
    ReadSource source;
    if (!openSource(path, streams, source, error)) return std::nullopt;
    return readSource(source, limit, false, error);
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, size_t maxSize, FileError& error,
                                                  StreamUse streams)
{
    ReadSource source;
    if (!openSource(path, streams, source, error)) return std::nullopt;
    struct stat info {};
    if (!source.stream && ::fstat(source.fd, &info) == 0 && size_t(info.st_size) > maxSize) {
        error.number = EFBIG;
        return std::nullopt;
    }
    auto bytes = readSource(source, maxSize, true, error);
    if (bytes && bytes->size() > maxSize) {
        error.number = EFBIG;
        return std::nullopt;
    }
    return bytes;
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
                                            StreamUse streams)
{
    ReadSource source;
    if (!openSource(path, streams, source, error)) return std::nullopt;
    FileBytes bytes;
    if (source.stream) {
        const auto read = readSource(source, maxSize, true, error);
        if (!read) return std::nullopt;
        if (read->size() > maxSize) {
            error.number = EFBIG;
            return std::nullopt;
        }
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
    bytes.data = uninitializedBytes(size_t(info.st_size));
    const ssize_t got = readUpTo(source.fd, bytes.data.get(), size_t(info.st_size));
    if (got < 0) {
        error.number = errno;
        return std::nullopt;
    }
    bytes.size = size_t(got);  // a file that shrank while being read gives what was there
    return bytes;
}

std::string absolutePath(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}
