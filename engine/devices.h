#pragma once
// Finding the stored devices by product name, opening them, and the library's error boxes.
// UI thread only.

#include <cstdint>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace engine {

// The stored "Output" device's id (-1 for the mapper when it reports capabilities), or
// NO_DEVICE. Leaves the stored name in NameBuffer; loads ClockEnabled from "Send MIDI Clock" first.
uint32_t FindOutputDevice();
// The stored "Input" device's id, or NO_DEVICE; loads ThruEnabled from "Midi Thru" first.
uint32_t FindInputDevice();
// 1 when the output (input) device is open, 0 after the error box.
int OpenOutputDevice();
int OpenInputDevice();
// The error box of a device or timer error number, with its text left in NameBuffer.
void ShowDeviceError(uint32_t code);
// The error text of a number, "General error opening device." for unknown ones.
const char* deviceErrorText(uint32_t code);
// The timer resolution to use: min(max(smallest, 1), largest); 0 after the error box.
uint16_t ChooseTimerResolution();

}  // namespace engine

#pragma GCC visibility pop
