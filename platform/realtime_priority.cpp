#include "platform/realtime_priority.h"

#include "platform/device_library.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace platform {
namespace {

constexpr const char* RefusedText = "normal priority (real-time scheduling refused)";

// Once RealtimeKit has said no (or is absent), later timers do not wait for the bus again.
std::atomic<bool> realtimeKitRefused{false};

bool trySchedFifo(int priority)
{
    sched_param parameter{};
    parameter.sched_priority = priority;
    return priority > 0 && pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
}

// The highest priority RLIMIT_RTPRIO lets an unprivileged thread take; with the privilege to
// ignore it the wanted priority is tried all the same.
int allowedPriority(int wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    return std::min<int>(wanted, int(limit.rlim_cur));
}

std::string describeScheduling(const char* through)
{
    int policy = 0;
    sched_param parameter{};
    pthread_getschedparam(pthread_self(), &policy, &parameter);
    if (policy != SCHED_FIFO && policy != SCHED_RR) return RefusedText;
    std::string text = std::string(policy == SCHED_FIFO ? "SCHED_FIFO" : "SCHED_RR") + " priority " +
                       std::to_string(parameter.sched_priority);
    return through ? text + " (" + through + ")" : text;
}

}  // namespace

std::string raiseThreadToRealTime(int wantedPriority)
{
    if (trySchedFifo(allowedPriority(wantedPriority))) return describeScheduling(nullptr);
    if (!realtimeKitRefused.load(std::memory_order_relaxed)) {
        // The system bus is reached through the device library, loaded only for this.
        const midi::DeviceLibrary* library = midi::deviceLibrary();
        if (library && library->askRealtimeKit(wantedPriority)) return describeScheduling("RealtimeKit");
        realtimeKitRefused.store(true, std::memory_order_relaxed);
    }
    return RefusedText;
}

}  // namespace platform
