#pragma once
// The one way the program and rvtool read files.
//
// Reading opens without blocking and takes only regular files, unless the caller reads a stream
// ("-" for stdin, or a FIFO, which waits for its writer); it checks the format's first bytes
// before it reads on and reads no more than the format can use.
//
// Writing goes through platform/safe_write.h, whose names are used here as they are.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/safe_write.h"

using platform::FileError;
using platform::FileWriter;
using platform::StreamName;
using platform::StreamUse;
using platform::writeFileSafely;

// The first bytes by which a format is known. A reader given one reads them first: a file or
// stream whose first `size` bytes (or fewer, when it ends before) do not pass `accepts` is
// refused after them, with otherKind set and `refusal` as the reason.
struct FileSignature {
    size_t size;
    bool (*accepts)(std::span<const uint8_t> head);
    const char* refusal;
};

// At most `limit` bytes from the start of the file (a shorter file gives what it has).
std::optional<std::vector<uint8_t>> readFileHead(const std::string& path, size_t limit, FileError& error,
                                                 StreamUse streams = StreamUse::Refuse);

// The whole file; a file larger than maxSize is refused (EFBIG) rather than read, a stream as
// soon as it has passed maxSize.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, size_t maxSize, FileError& error,
                                                  StreamUse streams = StreamUse::Refuse,
                                                  const FileSignature* signature = nullptr);

// A file's bytes for files of many megabytes that are only parsed, read into a buffer that is not
// zero-filled first (a copy, never a mapping of the file: another program cutting the file short
// while it is parsed must not end this one).
struct FileBytesRelease {
    size_t mappedBytes = 0;  // 0: from new[]; else pages of that many bytes from the system
    void operator()(uint8_t* bytes) const;
};
struct FileBytes {
    std::unique_ptr<uint8_t[], FileBytesRelease> data;
    size_t size = 0;
    std::span<const uint8_t> view() const { return {data.get(), size}; }
};

// readWholeFile into a FileBytes.
std::optional<FileBytes> readWholeFileBytes(const std::string& path, size_t maxSize, FileError& error,
                                            StreamUse streams = StreamUse::Refuse,
                                            const FileSignature* signature = nullptr);

// The path made absolute (as the current folder sees it).
std::string absolutePath(const std::string& path);
