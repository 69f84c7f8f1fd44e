#pragma once
// The level of the built-in synthesizer, shared by live playback and offline rendering: a gain
// in decibels of FluidSynth's gain (0 dB is its gain 1.0), stored as "Synth Gain" next to
// "SoundFont" in the MIDI settings, and a limiter that keeps loud hits that coincide from
// clipping.

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

// Where the standard kit's single hits at velocity 127 peak near -3 dBFS.
inline constexpr double DefaultSynthGainDb = 1.5;

// The gain set for this process by setSynthGainDb, else the stored "Synth Gain" when it is a
// number, else the default.
double synthGainDb();
// Overrides the stored gain for this process (rvtool render --gain); the settings stay as they are.
void setSynthGainDb(double db);
// FluidSynth's linear gain for a level in dB, within the 0 to 10 it accepts.
double fluidGain(double db);

// Holds the output at or under -1 dBFS: the gain drops at once to what the loudest sample
// allows and comes back within about 100 ms, so coinciding loud hits are turned down for a
// moment instead of being clipped. Below the ceiling it changes nothing.
class PeakLimiter {
public:
    explicit PeakLimiter(double sampleRate);
    // `stride` floats from one frame's sample to the next (2 for interleaved stereo).
    void process(float* left, float* right, int frames, int stride = 1);

private:
    float gain_ = 1.0f;
    float recovery_;
};

}  // namespace platform

#pragma GCC visibility pop
