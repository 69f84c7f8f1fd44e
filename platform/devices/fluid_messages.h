#pragma once
// Short MIDI messages played on a FluidSynth synthesizer at once.

#include <fluidsynth.h>

#include <cstdint>

namespace platform::midi {

// Status in bits 0-7, data bytes in 8-15 and 16-23; system messages do nothing.
void playShortMessage(fluid_synth_t* synth, uint32_t message);

}  // namespace platform::midi
