#include "document/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the whole file into the buffer that allocate(size) gives for its size; the bytes read, or
// nullopt. A file that shrank while being read gives what was there.
template <class Allocate>
std::optional<size_t> readFileInto(const std::string& path, size_t maxSize, Allocate allocate)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) > maxSize) {
        ::close(fd);
        return std::nullopt;
    }
    const size_t size = size_t(info.st_size);
    uint8_t* const out = allocate(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    ::close(fd);
    return done;
}

}  // namespace

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, size_t maxSize)
{
    std::vector<uint8_t> bytes;
    const auto done = readFileInto(path, maxSize, [&](size_t size) {
        bytes.resize(size);
        return bytes.data();
    });
    if (!done)
        return std::nullopt;
    bytes.resize(*done);
    return bytes;
}

std::optional<FileBytes> readWholeFileBytes(const std::string& path, size_t maxSize)
{
    FileBytes bytes;
    const auto done = readFileInto(path, maxSize, [&](size_t size) {
        bytes.data = std::make_unique_for_overwrite<uint8_t[]>(size);
        return bytes.data.get();
    });
    if (!done)
        return std::nullopt;
    bytes.size = *done;
    return bytes;
}

bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            ok = false;
        else
            done += size_t(wrote);
    }
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0666 & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }();
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(pattern.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(pattern.c_str());
    return false;
}

std::string absolutePath(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}
