#pragma once
// The engine against the test devices: settings that name the recording output and the fed
// input, a receiver registered as "Vamelko", and by default a hand-driven clock and timer so
// that each TimerFunc call is one deterministic tick.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/document.h"
#include "engine/engine_state.h"
#include "support/test_support.h"

namespace engine_tests {

struct PostedMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const PostedMessage&) const = default;
};

// Short messages packed as for midiOutShortMsg.
constexpr uint32_t shortMessage(uint32_t status, uint32_t data1, uint32_t data2)
{
    return status | data1 << 8 | data2 << 16;
}
constexpr uint32_t allNotesOff(int channel) { return shortMessage(uint32_t(channel + 0xAF), 0x7B, 0); }
constexpr uint32_t noteOn(int channel, int key, int velocity)
{
    return shortMessage(uint32_t(channel + 0x8F), uint32_t(key), uint32_t(velocity));
}
constexpr intptr_t packWords(uint32_t low, uint32_t high) { return intptr_t((low & 0xFFFF) | (high & 0xFFFF) << 16); }

class EngineTest : public ::testing::Test {
protected:
    // manualTimer: the test calls TimerFunc itself at times of its own clock.
    explicit EngineTest(bool manualTimer = true);
    void SetUp() override;
    void TearDown() override;

    // Stores the device settings the engine reads.
    void storeDevices(const char* output, const char* input, const char* thru = nullptr);

    // Starts playback of the fixture's document with its current values and its groove.
    int play(uint32_t mode, int32_t songStart = 0);
    // Advances the test clock by `ms` one millisecond at a time, ticking the right callback.
    void advance(uint32_t ms, bool song = false);
    // Sets the test clock to `ns` and ticks once.
    void tickAt(int64_t ns, bool song = false);
    // Runs every posted message through the receiver.
    void drain();

    // Recorded short messages since the last take, and the messages received.
    std::vector<uint32_t> takeSent();
    std::vector<PostedMessage> takeMessages(uint32_t only = 0);

    void setCell(int pattern, int line, int step, uint8_t velocity);

    testing_support::PrivateSettings settings_;
    testing_support::MessageBoxRecorder boxes_;
    std::unique_ptr<Document, void (*)(Document*)> document_{nullptr, freeDocument};
    Document& doc() { return *document_; }
    std::vector<PostedMessage> received_;
    int channel_ = 10;
    uint16_t division_ = 4;
    uint16_t beats_ = 4;

    // The schedule's clock in ns.
    static constexpr int64_t Ms = 1'000'000;
    static std::atomic<int64_t> clock_;
    static int64_t testClock() { return clock_.load(std::memory_order_relaxed); }

private:
    bool manualTimer_;
    int32_t frame_ = 0;
};

}  // namespace engine_tests
