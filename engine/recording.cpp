// Notes from the input device in record mode: each note-on of the playback channel goes to the
// frame with the column played last, and with thru on back out to the output device.
#include "engine/engine_callbacks.h"
#include "engine/engine_state.h"

void MidiRecFunc(platform::HMIDIIN, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t)
{
    using namespace engine;
    if (message != platform::MIM_DATA) return;
    EngineState& state = engineState();
    const uint8_t status = uint8_t(param1 & 0xFF);
    const uint8_t key = uint8_t(param1 >> 8 & 0xFF);
    const uint8_t velocity = uint8_t(param1 >> 16 & 0xFF);
    if (status != uint8_t(state.playback.channel.load(std::memory_order_relaxed) + 0x8F)) return;
    if (state.ThruEnabled.load(std::memory_order_relaxed)) sendShort(status, key, velocity);
    const int32_t column = loadShared(state.StepCursor.load(std::memory_order_relaxed));
    postToFrame(WM_ENGINE_NOTE, uintptr_t(uint32_t(column)), intptr_t(uint32_t(key) | uint32_t(velocity) << 16));
}
