/*
 * Holds the one EngineState the threads share, with the helpers that read its tempo, take the
 * schedule's time and send messages to the output device it names.
 */
#include "engine/engine_state.h"

#include <dlfcn.h>

#include "engine/engine_test_seam.h"
#include "platform/timer_services.h"
#include "platform/window_messages.h"

namespace engine {

namespace {
// Constant-initialized, so no later dynamic initializer can wipe what the load-time constructor
// below stores.
constinit EngineState state;
std::atomic<ClockFunction> testClock{nullptr};

// The library's own module, recorded when it is loaded into the process.
[[gnu::constructor]] void recordModuleInstance()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&recordModuleInstance), &info)) state.moduleInstance = info.dli_fbase;
}
}  // namespace

EngineState& engineState() { return state; }

uint32_t scheduledStepsPerMinute(const EngineState& state)
{
    constexpr uint32_t UntimedStepsPerMinute = 60000;
    const uint32_t rate = state.StepsPerMinute.load(std::memory_order_relaxed);
    // rvSetTiming never stores a zero product, so 0 means no tempo yet; 120 x 4 gives 480, a step
    // every 125 ms.
    return rate != 0 ? rate : UntimedStepsPerMinute;
}

int64_t engineNow()
{
    // Loaded once, so a reset to nullptr between test and call cannot matter.
    if (ClockFunction clock = testClock.load(std::memory_order_relaxed)) return clock();
    return platform::monotonicNanoseconds();
}

void setEngineClock(ClockFunction clock) { testClock.store(clock, std::memory_order_relaxed); }

void sendShort(uint8_t status, uint8_t data1, uint8_t data2)
{
    platform::midiOutShortMsg(engineState().outputDevice.load(std::memory_order_relaxed),
                              packShortMessage(status, data1, data2));
}

void sendShortAt(uint8_t status, uint8_t data1, uint8_t data2, int64_t dueNs)
{
    sendMessageAt(packShortMessage(status, data1, data2), dueNs);
}

void sendMessageAt(uint32_t message, int64_t dueNs)
{
    // leavePlayback clears this handle only after stopping the clocks and sending the final Stop.
    platform::midiOutShortMsgAt(engineState().outputDevice.load(std::memory_order_relaxed), message, dueNs);
}

void postToFrame(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const platform::WindowHandle frame = platform::findWindow(FrameClassName);
    if (frame != platform::NoWindow) platform::postMessage(frame, message, wParam, lParam);
}

}  // namespace engine
