#pragma once
// The one way the program and rvtool read and write files.
//
// Reading opens without blocking and takes only regular files, unless the caller reads a stream
// ("-" for stdin, or a FIFO, which waits for its writer); it checks the format's first bytes
// before it reads on and reads no more than the format can use.
//
// Writing replaces a regular file through a temporary file in the same folder, renamed over the
// target only when every byte was written and flushed, so a failed write leaves the old file as
// it was. A symlinked target is followed to its final file, which is replaced (the links stay);
// a dangling link gets the file it names. A target that exists and is not a regular file (a
// FIFO, a device, /dev/stdout) is written directly, never renamed over. A read-only target is
// refused. Temporary files are named ".tarvenoli-save-XXXXXX"; a save removes the ones of ours
// that a killed save left in its folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Why a file could not be read or written: the file and the system's error number.
struct FileError {
    std::string path;
    int number = 0;          // errno
    std::string ownText;     // a reason the system has no number for, such as a file of another kind
    bool otherKind = false;  // readable, but its first bytes are not those of the format asked for

    // The system's reason (strerror), or ownText.
    std::string reason() const;
    // "PATH: REASON", for the detail of a warning and for stderr.
    std::string describe() const;
};

// Whether "-" and FIFOs are read or written as streams; otherwise only regular files are read,
// and "-" is a file of that name.
enum class StreamUse { Refuse, Accept };

// The name that asks for stdin or stdout where streams are accepted.
inline constexpr const char* StreamName = "-";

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

// A file being written piece by piece (for output too large to hold in memory). Nothing stands
// at the target until commit() succeeds, except for a stream, which is written as it comes.
// Destroying an uncommitted writer removes its temporary file.
class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // False, with the reason in error(), when the target cannot be written.
    bool open(const std::string& path, StreamUse streams = StreamUse::Refuse);
    bool write(std::span<const uint8_t> bytes);
    // Flushes and puts the file in place; false when any write or this step failed.
    bool commit();
    const FileError& error() const { return error_; }
    // The open descriptor, for a library that writes (and seeks) itself; commit() still ends it.
    int descriptor() const { return fd_; }

private:
    bool fail(int number);
    void discard();

    FileError error_;
    std::string target_;     // the final file, links followed
    std::string temporary_;  // empty when writing directly
    int fd_ = -1;
    bool ownsFd_ = false;
    bool direct_ = false;
    bool failed_ = false;
    unsigned mode_ = 0;
};

// True when `bytes` now stand in `path`; false, with the reason in `error`, leaves any previous
// file untouched.
bool writeFileSafely(const std::string& path, std::span<const uint8_t> bytes, FileError& error,
                     StreamUse streams = StreamUse::Refuse);

// The path made absolute (as the current folder sees it).
std::string absolutePath(const std::string& path);
