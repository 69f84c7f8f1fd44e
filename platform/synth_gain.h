#pragma once
// The level of the built-in synthesizer, shared by live playback and offline rendering. In
// decibels of FluidSynth's gain (0 dB is its gain 1.0), stored as "Synth Gain" next to
// "SoundFont" in the MIDI settings.

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

// Where the standard kit's loudest hits peak near -3 dBFS.
inline constexpr double DefaultSynthGainDb = -6.0;

// The gain set for this process by setSynthGainDb, else the stored "Synth Gain" when it is a
// number, else the default.
double synthGainDb();
// Overrides the stored gain for this process (rvtool render --gain); the settings stay as they are.
void setSynthGainDb(double db);
// FluidSynth's linear gain for a level in dB, within the 0 to 10 it accepts.
double fluidGain(double db);

}  // namespace platform

#pragma GCC visibility pop
