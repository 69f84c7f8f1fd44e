/*
 * Unpacks a short MIDI message from one integer and passes it to the FluidSynth call for its kind.
 */
#include "platform/devices/fluid_messages.h"

namespace platform::midi {

void playShortMessage(fluid_synth_t* synth, uint32_t message)
{
    // The status is the lowest byte: 0x643C91 gives status 0x91, key 60 and velocity 100, on
    // channel index 1, counted from 0.
    const int status = static_cast<int>(message & 0xFF);
    const int data1 = static_cast<int>((message >> 8) & 0x7F);
    const int data2 = static_cast<int>((message >> 16) & 0x7F);
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth, channel, data1);
            break;
        case 0x90:
            fluid_synth_noteon(synth, channel, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth, channel, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth, channel, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth, channel, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth, channel, data1);
            break;
        case 0xE0:
            // The bend has 14 bits, low seven first: data bytes 0 and 64 give 8192, the centre.
            fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
            break;
        default:
            break;  // system messages mean nothing to the synthesizer
    }
}

}  // namespace platform::midi
