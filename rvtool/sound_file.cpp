/*
 * Streams float samples into a WAV or FLAC file through libsndfile, which is loaded at run time on
 * first use. The calls go open, write as often as needed, then finish, which closes the sound
 * before it commits the file. For a seekable target libsndfile works through callbacks that lead
 * back to the writer's own file, while a pipe is handed over as a descriptor. Failures end up in
 * one error text, where the file's own reason goes before libsndfile's.
 */
#include "rvtool/sound_file.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <type_traits>

namespace rvtool {

namespace {
// libsndfile and the codec libraries behind it are loaded only when a render writes a file.
struct SndFile {
    // The types come from the header's declarations, so a call through the table is checked like a
    // direct one, without linking to the library.
    decltype(&::sf_open_fd) open;
    decltype(&::sf_open_virtual) openVirtual;
    decltype(&::sf_command) command;
    decltype(&::sf_write_float) writeFloat;
    decltype(&::sf_close) close;
    decltype(&::sf_strerror) strerror;
    decltype(&::sf_error_number) errorNumber;
};

// Loads once, on the first call, and remembers a failure too: later calls give nullptr again
// without another try. The library stays loaded, as the table points into it.
const SndFile* sndFile()
{
    static const SndFile* const loaded = []() -> const SndFile* {
        void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static SndFile table;
        const auto bind = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        // Stops at the first missing function, and a table with gaps is never handed out.
        const bool complete = bind(table.open, "sf_open_fd") && bind(table.openVirtual, "sf_open_virtual") &&
                              bind(table.command, "sf_command") && bind(table.writeFloat, "sf_write_float") &&
                              bind(table.close, "sf_close") && bind(table.strerror, "sf_strerror") &&
                              bind(table.errorNumber, "sf_error_number");
        return complete ? &table : nullptr;
    }();
    return loaded;
}
}  // namespace

// libsndfile writes a seekable file through these, so that the system's reason for a failed
// write is the file layer's to report (libsndfile's own texts name neither the file nor, for
// FLAC, the reason).
sf_count_t SoundFileWriter::ioLength(void* writer)
{
    struct stat info {};
    return ::fstat(static_cast<SoundFileWriter*>(writer)->file_.descriptor(), &info) == 0 ? info.st_size : -1;
}

sf_count_t SoundFileWriter::ioSeek(sf_count_t offset, int whence, void* writer)
{
    // As in the other callbacks, `writer` is the object that open() passed as user data.
    return ::lseek(static_cast<SoundFileWriter*>(writer)->file_.descriptor(), offset, whence);
}

sf_count_t SoundFileWriter::ioRead(void* bytes, sf_count_t count, void* writer)
{
    const ssize_t got = ::read(static_cast<SoundFileWriter*>(writer)->file_.descriptor(), bytes, size_t(count));
    // The callback returns a count of bytes, so an error becomes 0 and not -1.
    return got < 0 ? 0 : got;
}

sf_count_t SoundFileWriter::ioWrite(const void* bytes, sf_count_t count, void* writer)
{
    const std::span<const uint8_t> span(static_cast<const uint8_t*>(bytes), size_t(count));
    // All or nothing: 0 makes libsndfile see a failed write, and file_ keeps the reason for
    // failWith.
    return static_cast<SoundFileWriter*>(writer)->file_.write(span) ? count : 0;
}

sf_count_t SoundFileWriter::ioTell(void* writer)
{
    return ::lseek(static_cast<SoundFileWriter*>(writer)->file_.descriptor(), 0, SEEK_CUR);
}

SoundFileWriter::~SoundFileWriter()
{
    // Closes a sound that finish() never reached. Closing may still write, which works because
    // file_ is destroyed after this body. The test also keeps sndFile() from being used where it
    // gave nullptr.
    if (sound_) sndFile()->close(sound_);
}

// Gives false so that callers can store the reason and return in one statement.
bool SoundFileWriter::fail(const std::string& reason)
{
    error_ = reason;
    return false;
}

bool SoundFileWriter::failWith(const char* soundText)
{
    const FileError& file = file_.error();
    if (file.number != 0 || !file.ownText.empty()) return fail(file.describe());
    return fail(name_ + ": " + soundText);
}

bool SoundFileWriter::open(const std::string& path, SoundFormat format, int bits, int sampleRate, int channels)
{
    name_ = path == StreamName ? "standard output" : path;
    const SndFile* sf = sndFile();
    if (!sf) return fail("libsndfile cannot be loaded");
    if (!file_.open(path, StreamUse::Accept)) return fail(file_.error().describe());
    // A pipe has no position, so lseek fails on it.
    const bool seekable = ::lseek(file_.descriptor(), 0, SEEK_CUR) >= 0;
    // A WAV header holds sizes known only at the end, so the writer must be able to go back to it.
    if (format == SoundFormat::Wav && !seekable)
        return fail(name_ + ": a WAV file needs a seekable target; use FLAC for a pipe");
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    // Any number of bits but 24 gives 16; the caller checks the choice.
    info.format = (format == SoundFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) |
                  (bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    // A pipe is left to libsndfile, which knows not to seek back in it.
    static SF_VIRTUAL_IO io{ioLength, ioSeek, ioRead, ioWrite, ioTell};
    // The callbacks keep `this`, so the object must stay where it is while the sound is open.
    // SF_FALSE leaves closing the descriptor to file_.
    sound_ = seekable ? sf->openVirtual(&io, SFM_WRITE, &info, this)
                      : sf->open(file_.descriptor(), SFM_WRITE, &info, SF_FALSE);
    // There is no handle after a failed open, so libsndfile is asked for its last general error.
    if (!sound_) return failWith(sf->strerror(nullptr));
    // With clipping on, a sample of 1.2 becomes full scale instead of wrapping to the other sign.
    sf->command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool SoundFileWriter::write(std::span<const float> samples)
{
    // Counts single samples, not frames: 4096 stereo frames are 8192. Needs a successful open()
    // before it.
    if (sndFile()->writeFloat(sound_, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size()))
        return true;
    return failWith(sndFile()->strerror(sound_));
}

bool SoundFileWriter::finish()
{
    // Closing writes what libsndfile still holds and completes the header, so it must precede the
    // commit. The handle is cleared even on failure, or the destructor would close it again.
    const int closed = sndFile()->close(sound_);
    sound_ = nullptr;
    if (closed != 0) return failWith(sndFile()->errorNumber(closed));
    return file_.commit() || fail(file_.error().describe());
}

}  // namespace rvtool
