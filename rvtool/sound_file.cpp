#include "rvtool/sound_file.h"

#include <sys/stat.h>

namespace rvtool {

SoundFileWriter::~SoundFileWriter()
{
    if (sound_)
        sf_close(sound_);
}

bool SoundFileWriter::fail(const std::string& reason)
{
    error_ = reason;
    return false;
}

bool SoundFileWriter::open(const std::string& path, SoundFormat format, int bits, int sampleRate, int channels)
{
    if (!file_.open(path, StreamUse::Accept))
        return fail(file_.error().describe());
    struct stat target {};
    if (format == SoundFormat::Wav && ::fstat(file_.descriptor(), &target) == 0 && S_ISFIFO(target.st_mode))
        return fail(path + ": a WAV file needs a seekable target; use FLAC for a pipe");
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = (format == SoundFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | (bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    sound_ = sf_open_fd(file_.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!sound_)
        return fail(path + ": " + sf_strerror(nullptr));
    sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool SoundFileWriter::write(std::span<const float> samples)
{
    if (sf_write_float(sound_, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size()))
        return true;
    return fail(sf_strerror(sound_));
}

bool SoundFileWriter::finish()
{
    const int closed = sf_close(sound_);
    sound_ = nullptr;
    if (closed != 0)
        return fail(sf_error_number(closed));
    return file_.commit() || fail(file_.error().describe());
}

}  // namespace rvtool
