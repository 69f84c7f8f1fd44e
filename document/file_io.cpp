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

}  // namespace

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

std::string absolutePath(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}
