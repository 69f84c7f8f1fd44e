#include "platform/devices/offline_synth.h"

#include <fluidsynth.h>
#include <sched.h>

#include <algorithm>

#include "platform/devices/fluid_messages.h"
#include "platform/synth_gain.h"

namespace platform::midi {
namespace {

// A dense song keeps a hundred and more voices ringing out at once (cymbal and tom tails after
// each step's All Notes Off), and rendering them is nearly all of the work. FluidSynth renders
// voices on several cores with the same sum, sample for sample, as on one.
constexpr int MostRenderCores = 8;

int renderCores()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
    return std::clamp(cores, 1, MostRenderCores);
}

class FluidOfflineSynthesizer final : public OfflineSynthesizer {
public:
    ~FluidOfflineSynthesizer() override
    {
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    bool start(const std::string& soundFont, int sampleRate, std::string& problem)
    {
        settings_ = new_fluid_settings();
        if (!settings_) {
            problem = "out of memory";
            return false;
        }
        fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setint(settings_, "synth.cpu-cores", renderCores());
        fluid_settings_setnum(settings_, "synth.gain", fluidGain(synthGainDb()));
        synth_ = new_fluid_synth(settings_);
        if (!synth_ || fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
            problem = "cannot load the soundfont " + soundFont;
            return false;
        }
        return true;
    }

    void send(uint32_t message) override { playShortMessage(synth_, message); }
    void render(float* interleaved, int frames) override
    {
        fluid_synth_write_float(synth_, frames, interleaved, 0, 2, interleaved, 1, 2);
    }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
};

}  // namespace

std::unique_ptr<OfflineSynthesizer> openOfflineSynthesizer(const std::string& soundFont, int sampleRate,
                                                           std::string& problem)
{
    auto synth = std::make_unique<FluidOfflineSynthesizer>();
    if (!synth->start(soundFont, sampleRate, problem)) return nullptr;
    return synth;
}

}  // namespace platform::midi
