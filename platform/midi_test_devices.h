#pragma once
// Devices for tests: a recording output that keeps every short message with the CLOCK_MONOTONIC
// time it was sent and the time it was due, and an input whose messages the test supplies. Installed only by an
// explicit call; once installed they come first in the device lists (output id 0, input id 0), before the real devices,
// under the product names below.

#include <cstddef>
#include <cstdint>
#include <vector>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

inline constexpr const char* TestRecorderName = "Test Recorder";
inline constexpr const char* TestInputName = "Test Input";

struct RecordedMidiMessage {
    uint32_t message;  // packed as for midiOutShortMsg
    int64_t timeNs;    // CLOCK_MONOTONIC when it was sent
    int64_t dueNs;     // the due time given with it; timeNs for a message sent "now"
};

// Adds both devices (idempotent), clears the recording and sets the recorder's latency to 0.
// Room for `capacity` messages; more than that are counted in recordedMidiMessageCount but not
// kept.
void installTestMidiDevices(size_t capacity = 1 << 18);
// The fixed latency the recorder reports from its next open on, as a device that places
// messages in time would.
void setTestRecorderLatency(uint32_t microseconds);
// Makes the sender of the recorder's message number `index` (counted from 0 since the last
// clear) wait `ns` before it is recorded, as a thread the system did not run for that long.
void stallTestRecorderAt(size_t index, int64_t ns);
// Removes them; an open handle becomes a silent device (as when real hardware goes away).
void removeTestMidiDevices();

std::vector<RecordedMidiMessage> recordedMidiMessages();
size_t recordedMidiMessageCount();
void clearRecordedMidiMessages();
// Waits until at least `count` messages were recorded; false on timeout.
bool waitForRecordedMidiMessages(size_t count, int timeoutMs);

// Delivers one short message through the open test input's callback, on the input's own
// thread, and returns after the callback returned. False when the test input is not open and
// started (the message is then not delivered, as a real input would lose it).
bool feedTestMidiInput(uint32_t message);

}  // namespace platform

#pragma GCC visibility pop
