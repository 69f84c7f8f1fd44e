#pragma once
// A sound file written as it is rendered (libsndfile through the file layer): WAV or FLAC,
// 16 or 24 bit, stereo at 44.1 kHz. Nothing replaces the target until finish() succeeds.

#include <sndfile.h>

#include <span>
#include <string>

#include "document/file_io.h"

namespace rvtool {

enum class SoundFormat { Wav, Flac };

class SoundFileWriter {
public:
    SoundFileWriter() = default;
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // "-" writes to stdout. False with the reason in error() ("PATH: REASON") when the target
    // cannot take it.
    bool open(const std::string& path, SoundFormat format, int bits, int sampleRate, int channels);
    // Interleaved frames in [-1, 1]; louder samples are clipped, not wrapped.
    bool write(std::span<const float> samples);
    bool finish();
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& reason);
    // A failure libsndfile reports, with the file layer's reason when a write of ours failed.
    bool failWith(const char* soundText);
    static sf_count_t ioLength(void* writer);
    static sf_count_t ioSeek(sf_count_t offset, int whence, void* writer);
    static sf_count_t ioRead(void* bytes, sf_count_t count, void* writer);
    static sf_count_t ioWrite(const void* bytes, sf_count_t count, void* writer);
    static sf_count_t ioTell(void* writer);

    FileWriter file_;
    SNDFILE* sound_ = nullptr;
    std::string name_;  // the target as messages name it
    std::string error_;
};

}  // namespace rvtool
