#pragma once
// The one way every file of ours is written: documents, kits, MIDI and sound files, settings.
//
// A regular file is replaced through a temporary file in the same folder (".tarvenoli-save-XXXXXX"),
// renamed over the target only when every byte was written and flushed, so a failed write leaves
// the old file as it was. Links are followed link by link to the final file, which is replaced
// while the links stay. A link that lies in a sticky world-writable folder is followed only when
// it belongs to the writer or to the folder's owner; a dangling link is refused. The new file
// takes the replaced file's mode without setuid and setgid, and its owner and group where the
// writer may give them (root: always). A file with more than one hard link is refused: replacing
// it would part it from its other names. A target that exists and is not a regular file (a FIFO,
// a device, /dev/stdout) is written directly, never renamed over. A read-only target is refused.
// A save removes the temporary files of ours that a killed save left in its folder.

#include <cstdint>
#include <span>
#include <string>

#include <sys/stat.h>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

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
    // Whether the target is written as it comes (a stream, a FIFO, a device) rather than replaced.
    bool direct() const { return direct_; }

private:
    bool fail(int number);
    bool refuse(const std::string& reason);
    bool openDirect(const std::string& path, bool fifo, bool followLinks);
    bool openTemporary(const struct stat* existing);
    void discard();

    FileError error_;
    std::string target_;     // the final file, links followed
    std::string temporary_;  // empty when writing directly
    int fd_ = -1;
    bool ownsFd_ = false;
    bool direct_ = false;
    bool failed_ = false;
    mode_t mode_ = 0;
};

// True when `bytes` now stand in `path`; false, with the reason in `error`, leaves any previous
// file untouched.
bool writeFileSafely(const std::string& path, std::span<const uint8_t> bytes, FileError& error,
                     StreamUse streams = StreamUse::Refuse);

}  // namespace platform

#pragma GCC visibility pop
