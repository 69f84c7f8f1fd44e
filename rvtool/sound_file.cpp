/*
 * Writes interleaved float samples as WAV or FLAC through libsndfile, loaded at run time. open
 * gets the target from file_ and hands its descriptor to the library, write passes on blocks, and
 * finish closes the encoder and then commits file_. The calls must come in that order, since write
 * and finish use the sound_ that only a successful open sets. Failures go through fail, which
 * keeps the reason in error_.
 */
#include "rvtool/sound_file.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <type_traits>

namespace rvtool {

namespace {
// libsndfile and the codec libraries behind it are loaded only when a render writes a file.
struct SndFile {
    decltype(&::sf_open_fd) open;
    decltype(&::sf_command) command;
    decltype(&::sf_write_float) writeFloat;
    decltype(&::sf_close) close;
    decltype(&::sf_strerror) strerror;
    decltype(&::sf_error_number) errorNumber;
};

const SndFile* sndFile()
{
    // Loading is tried once; a failure is remembered as null. The library is never unloaded, so
    // the pointers stay valid.
    static const SndFile* const loaded = []() -> const SndFile* {
        void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static SndFile table;
        const auto bind = [library](auto& function, const char* name) {
            // The pointer type comes from the header's own declaration of the function. One
            // missing name rejects the whole table.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        const bool complete = bind(table.open, "sf_open_fd") && bind(table.command, "sf_command") &&
                              bind(table.writeFloat, "sf_write_float") && bind(table.close, "sf_close") &&
                              bind(table.strerror, "sf_strerror") && bind(table.errorNumber, "sf_error_number");
        return complete ? &table : nullptr;
    }();
    return loaded;
}
}  // namespace

SoundFileWriter::~SoundFileWriter()
{
    // Still set only if finish was not reached; the encoder is closed but nothing is committed.
    if (sound_) sndFile()->close(sound_);
}

bool SoundFileWriter::fail(const std::string& reason)
{
    error_ = reason;
    return false;
}

bool SoundFileWriter::open(const std::string& path, SoundFormat format, int bits, int sampleRate, int channels)
{
    const SndFile* sf = sndFile();
    if (!sf) return fail("libsndfile cannot be loaded");
    if (!file_.open(path, StreamUse::Accept)) return fail(file_.error().describe());
    struct stat target {};
    // The WAV header holds lengths known only at the end, so the library has to go back to it.
    if (format == SoundFormat::Wav && ::fstat(file_.descriptor(), &target) == 0 && S_ISFIFO(target.st_mode))
        return fail(path + ": a WAV file needs a seekable target; use FLAC for a pipe");
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = (format == SoundFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) |
                  (bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    // SF_FALSE leaves the descriptor open when the library closes, because file_ still needs it
    // for the commit.
    sound_ = sf->open(file_.descriptor(), SFM_WRITE, &info, SF_FALSE);
    // There is no handle after a failed open, so the library is asked for its general last error.
    if (!sound_) return fail(path + ": " + sf->strerror(nullptr));
    // Samples beyond full scale are held at the limit instead of wrapping round in the integer
    // format.
    sf->command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool SoundFileWriter::write(std::span<const float> samples)
{
    // Counts single samples, not frames: 4096 stereo frames are 8192.
    if (sndFile()->writeFloat(sound_, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size()))
        return true;
    return fail(sndFile()->strerror(sound_));
}

bool SoundFileWriter::finish()
{
    const int closed = sndFile()->close(sound_);
    // Cleared before the result is tested, so the destructor does not close it a second time.
    sound_ = nullptr;
    if (closed != 0) return fail(sndFile()->errorNumber(closed));
    return file_.commit() || fail(file_.error().describe());
}

}  // namespace rvtool
