#include "platform/timer_services.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
namespace {

constexpr uint32_t MinimumPeriodMs = 1;
constexpr uint32_t MaximumPeriodMs = 1000000;
constexpr int64_t NsPerMs = 1000000;
// Long delays are slept in slices so that a kill from another thread is seen soon.
constexpr int64_t LongestSleepNs = 5 * NsPerMs;
constexpr int TimerThreadPriority = 70;

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void sleepUntil(int64_t deadlineNs) {
    timespec deadline{static_cast<time_t>(deadlineNs / 1000000000), static_cast<long>(deadlineNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

struct Timer {
    uint32_t id = 0;
    int64_t periodNs = NsPerMs;
    bool periodic = true;
    TimerCallback callback = nullptr;
    uintptr_t user = 0;
    std::atomic<bool> killed{false};
    // Set once, by whoever removed the timer from the registry: that one owns the thread.
    bool detachSelf = false;
    std::mutex startGate;  // held by timeSetEvent until `thread` is assigned
    std::thread thread;
};

struct Registry {
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<Timer>> timers;
    uint32_t nextId = 1;
};

// Never destroyed: a timer still running at exit must not meet a destroyed registry.
Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

thread_local Timer* runningTimer = nullptr;

void askForRealTime() {
    sched_param parameter{};
    parameter.sched_priority = TimerThreadPriority;
    // Refused without the privilege; the timer then runs at normal priority.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter);
}

// Removes the timer from the registry; true when this call did it.
bool unregister(const Timer& timer) {
    std::lock_guard lock(registry().mutex);
    return registry().timers.erase(timer.id) > 0;
}

void waitAndSleep(const Timer& timer, int64_t deadlineNs) {
    for (;;) {
        int64_t now = monotonicNs();
        if (timer.killed.load(std::memory_order_acquire) || now >= deadlineNs) return;
        sleepUntil(deadlineNs - now > LongestSleepNs ? now + LongestSleepNs : deadlineNs);
    }
}

void runTimer(std::shared_ptr<Timer> timer) {
    { std::lock_guard started(timer->startGate); }
    runningTimer = timer.get();
    askForRealTime();
    // Ticks land just after a whole millisecond of timeGetTime, so a reading taken in the
    // callback never flickers between two values from one tick to the next.
    constexpr int64_t MillisecondNs = 1000000;
    constexpr int64_t TickOffsetNs = 20000;
    int64_t deadline = (monotonicNs() + timer->periodNs) / MillisecondNs * MillisecondNs + MillisecondNs + TickOffsetNs;
    while (!timer->killed.load(std::memory_order_acquire)) {
        waitAndSleep(*timer, deadline);
        if (timer->killed.load(std::memory_order_acquire)) break;
        timer->callback(timer->id, 0, timer->user, 0, 0);
        if (!timer->periodic) {
            if (unregister(*timer)) timer->detachSelf = true;
            break;
        }
        // Stay on the grid of the first deadline; ticks missed while descheduled are skipped.
        deadline += timer->periodNs;
        int64_t now = monotonicNs();
        if (deadline <= now) deadline += ((now - deadline) / timer->periodNs + 1) * timer->periodNs;
    }
    if (timer->detachSelf) timer->thread.detach();
}

}  // namespace

MMRESULT timeGetDevCaps(TimeCaps* caps, uint32_t capsSize) {
    if (caps == nullptr || capsSize < sizeof(TimeCaps)) return TIMERR_STRUCT;
    caps->periodMin = MinimumPeriodMs;
    caps->periodMax = MaximumPeriodMs;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(uint32_t period) {
    return period < MinimumPeriodMs || period > MaximumPeriodMs ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(uint32_t period) {
    return timeBeginPeriod(period);
}

uint32_t timeSetEvent(uint32_t delay, uint32_t /*resolution*/, TimerCallback callback, uintptr_t user,
                      uint32_t flags) {
    if (callback == nullptr || delay < MinimumPeriodMs || delay > MaximumPeriodMs) return 0;
    auto timer = std::make_shared<Timer>();
    timer->periodNs = int64_t{delay} * NsPerMs;
    timer->periodic = (flags & TIME_PERIODIC) != 0;
    timer->callback = callback;
    timer->user = user;
    std::lock_guard started(timer->startGate);
    {
        std::lock_guard lock(registry().mutex);
        Registry& r = registry();
        do {
            timer->id = r.nextId++;
        } while (timer->id == 0 || r.timers.count(timer->id) > 0);
        r.timers.emplace(timer->id, timer);
    }
    try {
        timer->thread = std::thread(runTimer, timer);
    } catch (const std::system_error&) {
        unregister(*timer);
        return 0;
    }
    return timer->id;
}

MMRESULT timeKillEvent(uint32_t timerId) {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(registry().mutex);
        auto found = registry().timers.find(timerId);
        if (found == registry().timers.end()) return TIMERR_NOCANDO;
        timer = found->second;
        registry().timers.erase(found);
    }
    timer->killed.store(true, std::memory_order_release);
    if (runningTimer == timer.get()) {
        // Inside its own callback: the thread sees `killed` when the callback returns.
        timer->detachSelf = true;
        return TIMERR_NOERROR;
    }
    {
        std::lock_guard started(timer->startGate);
    }
    timer->thread.join();
    return TIMERR_NOERROR;
}

uint32_t timeGetTime() {
    return static_cast<uint32_t>(static_cast<uint64_t>(monotonicNs() / NsPerMs));
}

}  // namespace platform
