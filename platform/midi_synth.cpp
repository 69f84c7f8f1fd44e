// The built-in synthesizer behind the mapper id: FluidSynth with a General MIDI soundfont
// (channel 10 plays its drum kit), on the first audio system that opens.
//
// A closed synthesizer keeps sounding for a moment before it is torn down, so a single
// audition note (open, note-on, close) rings out, and an open soon after reuses it.

#include <fluidsynth.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/midi_backend.h"
#include "platform/settings_store.h"

namespace platform::midi {
namespace {

constexpr const char* DefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* SoundFontValue = "SoundFont";
// Tried in this order; JACK only when a server already runs (it must never start one).
constexpr const char* AudioDrivers[] = {"pipewire", "pulseaudio", "alsa"};
constexpr int PeriodFrames = 64;
constexpr int Periods = 2;
constexpr double SampleRate = 44100.0;
constexpr auto RingOutTime = std::chrono::seconds(2);

struct FluidDeleter {
    void operator()(fluid_settings_t* p) const { delete_fluid_settings(p); }
    void operator()(fluid_synth_t* p) const { delete_fluid_synth(p); }
    void operator()(fluid_audio_driver_t* p) const { delete_fluid_audio_driver(p); }
};

struct Synthesizer {
    std::string soundFont;
    std::unique_ptr<fluid_settings_t, FluidDeleter> settings;
    std::unique_ptr<fluid_synth_t, FluidDeleter> synth;
    std::unique_ptr<fluid_audio_driver_t, FluidDeleter> driver;  // destroyed first

    ~Synthesizer() { driver.reset(); synth.reset(); settings.reset(); }
};

std::string soundFontPath() {
    auto stored = readSetting(MidiSettingsKey, SoundFontValue);
    return stored && !stored->empty() ? *stored : std::string(DefaultSoundFont);
}

void silenceFluidLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
    });
}

MMRESULT createSynthesizer(const std::string& soundFont, std::unique_ptr<Synthesizer>& result) {
    silenceFluidLog();
    if (access(soundFont.c_str(), R_OK) != 0) return MIDIERR_NOMAP;
    auto s = std::make_unique<Synthesizer>();
    s->soundFont = soundFont;
    s->settings.reset(new_fluid_settings());
    if (!s->settings) return MMSYSERR_NOMEM;
    fluid_settings_t* settings = s->settings.get();
    fluid_settings_setnum(settings, "synth.sample-rate", SampleRate);
    fluid_settings_setint(settings, "audio.period-size", PeriodFrames);
    fluid_settings_setint(settings, "audio.periods", Periods);
    fluid_settings_setint(settings, "audio.realtime-prio", 60);
    // One voice-rendering thread: a drum kit needs no more, and it keeps FluidSynth's OpenMP pool out.
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 1);
    s->synth.reset(new_fluid_synth(settings));
    if (!s->synth) return MMSYSERR_NOMEM;
    for (const char* name : AudioDrivers) {
        if (std::strcmp(name, "alsa") == 0 && access("/dev/snd", F_OK) != 0) continue;  // no sound card
        fluid_settings_setstr(settings, "audio.driver", name);
        s->driver.reset(new_fluid_audio_driver(settings, s->synth.get()));
        if (s->driver) break;
    }
    if (!s->driver && jackServerRunning()) {
        fluid_settings_setstr(settings, "audio.driver", "jack");
        s->driver.reset(new_fluid_audio_driver(settings, s->synth.get()));
    }
    noteSynthesizerAudio(s->driver != nullptr);
    if (!s->driver) return MIDIERR_NODEVICE;
    // Loaded once audio runs: a machine without audio fails fast, without reading 6 MB.
    if (fluid_synth_sfload(s->synth.get(), soundFont.c_str(), 1) == FLUID_FAILED) return MIDIERR_NOMAP;
    result = std::move(s);
    return MMSYSERR_NOERROR;
}

// The one synthesizer of the process: in use, lingering after a close, or none.
class SynthesizerKeeper {
public:
    MMRESULT acquire(fluid_synth_t*& synth) {
        std::string soundFont = soundFontPath();
        std::unique_ptr<Synthesizer> stale;
        {
            std::lock_guard lock(mutex_);
            if (current_ && current_->soundFont != soundFont) stale = std::move(current_);
            if (current_) {
                ++generation_;  // cancels the pending teardown
                synth = current_->synth.get();
                return MMSYSERR_NOERROR;
            }
        }
        stale.reset();
        std::unique_ptr<Synthesizer> created;
        MMRESULT result = createSynthesizer(soundFont, created);
        if (result != MMSYSERR_NOERROR) return result;
        std::lock_guard lock(mutex_);
        ++generation_;
        current_ = std::move(created);
        synth = current_->synth.get();
        return MMSYSERR_NOERROR;
    }

    void release() {
        std::lock_guard lock(mutex_);
        uint64_t mine = ++generation_;
        teardownAt_ = std::chrono::steady_clock::now() + RingOutTime;
        teardownGeneration_ = mine;
        if (!reaper_.joinable()) reaper_ = std::thread([this] { reap(); });
        wake_.notify_all();
    }

private:
    void reap() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return teardownGeneration_ != 0; });
            if (wake_.wait_until(lock, teardownAt_, [&] { return teardownGeneration_ != generation_; })) {
                teardownGeneration_ = 0;  // reopened meanwhile
                continue;
            }
            std::unique_ptr<Synthesizer> done = std::move(current_);
            teardownGeneration_ = 0;
            lock.unlock();
            done.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<Synthesizer> current_;
    uint64_t generation_ = 0;
    uint64_t teardownGeneration_ = 0;
    std::chrono::steady_clock::time_point teardownAt_{};
    std::thread reaper_;
};

// Never destroyed: its reaper thread lives for the process.
SynthesizerKeeper& keeper() {
    static auto* instance = new SynthesizerKeeper;
    return *instance;
}

class SynthesizerPort final : public OutputPort {
public:
    explicit SynthesizerPort(fluid_synth_t* synth) : synth_(synth) {}
    ~SynthesizerPort() override { keeper().release(); }

    void send(uint32_t message) override {
        int status = static_cast<int>(message & 0xFF);
        int data1 = static_cast<int>((message >> 8) & 0x7F);
        int data2 = static_cast<int>((message >> 16) & 0x7F);
        int channel = status & 0x0F;
        switch (status & 0xF0) {
            case 0x80: fluid_synth_noteoff(synth_, channel, data1); break;
            case 0x90: fluid_synth_noteon(synth_, channel, data1, data2); break;
            case 0xA0: fluid_synth_key_pressure(synth_, channel, data1, data2); break;
            case 0xB0: fluid_synth_cc(synth_, channel, data1, data2); break;
            case 0xC0: fluid_synth_program_change(synth_, channel, data1); break;
            case 0xD0: fluid_synth_channel_pressure(synth_, channel, data1); break;
            case 0xE0: fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7)); break;
            default: break;  // system messages mean nothing to the synthesizer
        }
    }

private:
    fluid_synth_t* synth_;
};

}  // namespace

MMRESULT openSynthesizer(std::unique_ptr<OutputPort>& port) {
    fluid_synth_t* synth = nullptr;
    MMRESULT result = keeper().acquire(synth);
    if (result != MMSYSERR_NOERROR) return result;
    port = std::make_unique<SynthesizerPort>(synth);
    return MMSYSERR_NOERROR;
}

}  // namespace platform::midi
