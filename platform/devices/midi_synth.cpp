// The built-in synthesizer behind the mapper id: FluidSynth with a General MIDI soundfont
// (channel 10 plays its drum kit), on the first audio system that opens.
//
// A closed synthesizer keeps sounding for a moment before it is torn down, so a single
// audition note (open, note-on, close) rings out, and an open soon after reuses it.
//
// Messages with a due time go through FluidSynth's sequencer, which the synthesizer runs on its
// own sample clock: each lands at the sample of its due time plus a fixed latency, however late
// the timer thread handed it over, as long as that was less than the latency.

#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/devices/fluid_messages.h"
#include "platform/midi_backend.h"
#include "platform/settings_store.h"
#include "platform/synth_gain.h"
#include "platform/timer_services.h"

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
constexpr uint32_t LatencyMicroseconds = SynthesizerLatencyMicroseconds;
constexpr int64_t LatencyNs = int64_t{LatencyMicroseconds} * 1000;

struct FluidDeleter {
    void operator()(fluid_settings_t* p) const { delete_fluid_settings(p); }
    void operator()(fluid_synth_t* p) const { delete_fluid_synth(p); }
    void operator()(fluid_audio_driver_t* p) const { delete_fluid_audio_driver(p); }
    void operator()(fluid_sequencer_t* p) const { delete_fluid_sequencer(p); }
    void operator()(fluid_event_t* p) const { delete_fluid_event(p); }
};

struct Synthesizer {
    std::string soundFont;
    std::unique_ptr<fluid_settings_t, FluidDeleter> settings;
    std::unique_ptr<fluid_synth_t, FluidDeleter> synth;
    std::unique_ptr<fluid_sequencer_t, FluidDeleter> sequencer;
    fluid_seq_id_t synthClient = -1;
    PeakLimiter limiter{SampleRate};                             // the audio thread's own
    std::unique_ptr<fluid_audio_driver_t, FluidDeleter> driver;  // destroyed first

    ~Synthesizer()
    {
        driver.reset();
        sequencer.reset();
        synth.reset();
        settings.reset();
    }
};

// What a port needs of the synthesizer.
struct SynthHandles {
    fluid_synth_t* synth = nullptr;
    fluid_sequencer_t* sequencer = nullptr;
    fluid_seq_id_t synthClient = -1;
};

std::string soundFontPath()
{
    auto stored = readSetting(MidiSettingsKey, SoundFontValue);
    return stored && !stored->empty() ? *stored : std::string(DefaultSoundFont);
}

void silenceFluidLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// The audio driver's callback: the synthesizer with its reverb and chorus mixed in, through the
// limiter. The driver hands over cleared buffers.
int renderThroughLimiter(void* data, int frames, int, float*[], int outputs, float* out[])
{
    auto* s = static_cast<Synthesizer*>(data);
    if (outputs < 2) return fluid_synth_process(s->synth.get(), frames, 0, nullptr, outputs, out);
    float* effects[] = {out[0], out[1], out[0], out[1]};
    const int result = fluid_synth_process(s->synth.get(), frames, 4, effects, 2, out);
    s->limiter.process(out[0], out[1], frames);
    return result;
}

MMRESULT createSynthesizer(const std::string& soundFont, std::unique_ptr<Synthesizer>& result)
{
    silenceFluidLog();
    // Only a readable regular file: FluidSynth would wait forever on a FIFO.
    struct stat info {};
    if (stat(soundFont.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(soundFont.c_str(), R_OK) != 0)
        return MIDIERR_NOMAP;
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
    // Driven by the synthesizer's samples (no system timer), one tick a sample.
    s->sequencer.reset(new_fluid_sequencer2(0));
    if (!s->sequencer) return MMSYSERR_NOMEM;
    s->synthClient = fluid_sequencer_register_fluidsynth(s->sequencer.get(), s->synth.get());
    if (s->synthClient == FLUID_FAILED) return MMSYSERR_NOMEM;
    fluid_sequencer_set_time_scale(s->sequencer.get(), SampleRate);
    for (const char* name : AudioDrivers) {
        if (std::strcmp(name, "alsa") == 0 && access("/dev/snd", F_OK) != 0) continue;  // no sound card
        fluid_settings_setstr(settings, "audio.driver", name);
        s->driver.reset(new_fluid_audio_driver2(settings, renderThroughLimiter, s.get()));
        if (s->driver) break;
    }
    if (!s->driver && jackServerRunning()) {
        fluid_settings_setstr(settings, "audio.driver", "jack");
        s->driver.reset(new_fluid_audio_driver2(settings, renderThroughLimiter, s.get()));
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
    MMRESULT acquire(SynthHandles& handles)
    {
        std::string soundFont = soundFontPath();
        const double gain = fluidGain(synthGainDb());
        std::unique_ptr<Synthesizer> stale;
        {
            std::lock_guard lock(mutex_);
            if (current_ && current_->soundFont != soundFont) stale = std::move(current_);
            if (current_) {
                ++generation_;  // cancels the pending teardown
                handles = handlesOf(*current_, gain);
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
        handles = handlesOf(*current_, gain);
        return MMSYSERR_NOERROR;
    }

    void release()
    {
        std::lock_guard lock(mutex_);
        uint64_t mine = ++generation_;
        teardownAt_ = std::chrono::steady_clock::now() + RingOutTime;
        teardownGeneration_ = mine;
        if (!reaper_.joinable()) reaper_ = std::thread([this] { reap(); });
        wake_.notify_all();
    }

private:
    // The gain is taken at each open, so a changed setting holds from the next one.
    static SynthHandles handlesOf(Synthesizer& s, double gain)
    {
        fluid_synth_set_gain(s.synth.get(), float(gain));
        return {s.synth.get(), s.sequencer.get(), s.synthClient};
    }

    void reap()
    {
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
SynthesizerKeeper& keeper()
{
    static auto* instance = new SynthesizerKeeper;
    return *instance;
}

class SynthesizerPort final : public OutputPort {
public:
    explicit SynthesizerPort(const SynthHandles& handles) : handles_(handles), event_(new_fluid_event())
    {
        if (event_) {
            fluid_event_set_source(event_.get(), -1);
            fluid_event_set_dest(event_.get(), handles_.synthClient);
        }
    }
    ~SynthesizerPort() override { keeper().release(); }

    void send(uint32_t message) override { playShortMessage(handles_.synth, message); }

    // The sequencer's tick moves by whole audio buffers; the clock keeps to the highest tick it
    // has seen for a given time, so one message is not placed a buffer apart from the next.
    void sendAt(uint32_t message, int64_t dueNs) override
    {
        fluid_event_t* event = event_.get();
        if (!event || !setEvent(event, message)) return;
        fluid_sequencer_send_at(handles_.sequencer, event, tickOf(dueNs + LatencyNs), 1);
    }

    uint32_t latencyMicroseconds() const override { return LatencyMicroseconds; }

private:
    static bool setEvent(fluid_event_t* event, uint32_t message)
    {
        int status = static_cast<int>(message & 0xFF);
        int data1 = static_cast<int>((message >> 8) & 0x7F);
        int data2 = static_cast<int>((message >> 16) & 0x7F);
        int channel = status & 0x0F;
        switch (status & 0xF0) {
            case 0x80:
                fluid_event_noteoff(event, channel, short(data1));
                return true;
            case 0x90:
                fluid_event_noteon(event, channel, short(data1), short(data2));
                return true;
            case 0xA0:
                fluid_event_key_pressure(event, channel, short(data1), data2);
                return true;
            case 0xB0:
                fluid_event_control_change(event, channel, short(data1), data2);
                return true;
            case 0xC0:
                fluid_event_program_change(event, channel, data1);
                return true;
            case 0xD0:
                fluid_event_channel_pressure(event, channel, data1);
                return true;
            case 0xE0:
                fluid_event_pitch_bend(event, channel, data1 | (data2 << 7));
                return true;
            default:
                return false;
        }
    }

    unsigned int tickOf(int64_t atNs)
    {
        const int64_t now = monotonicNanoseconds();
        const int64_t tick = fluid_sequencer_get_tick(handles_.sequencer);
        const int64_t expected = anchorTick_ + ticksIn(now - anchorNs_);
        // Ahead of the expectation: a fresh buffer. Behind it by more than the latency: the
        // audio clock fell behind (an underrun, or drift); follow it.
        if (!anchored_ || tick > expected || tick + ticksIn(LatencyNs) < expected) {
            anchored_ = true;
            anchorNs_ = now;
            anchorTick_ = tick;
        }
        const int64_t target = anchorTick_ + ticksIn(atNs - anchorNs_);
        return static_cast<unsigned int>(target > tick ? target : tick);
    }

    static int64_t ticksIn(int64_t ns) { return ns * int64_t(SampleRate) / 1000000000; }

    SynthHandles handles_;
    std::unique_ptr<fluid_event_t, FluidDeleter> event_;
    bool anchored_ = false;
    int64_t anchorNs_ = 0;
    int64_t anchorTick_ = 0;
};

}  // namespace

MMRESULT openSynthesizer(std::unique_ptr<OutputPort>& port)
{
    SynthHandles handles;
    MMRESULT result = keeper().acquire(handles);
    if (result != MMSYSERR_NOERROR) return result;
    port = std::make_unique<SynthesizerPort>(handles);
    return MMSYSERR_NOERROR;
}

}  // namespace platform::midi
