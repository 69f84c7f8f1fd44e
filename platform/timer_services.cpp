#include "platform/timer_services.h"

#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/realtime_priority.h"

namespace platform {
namespace {

constexpr uint32_t MinimumPeriodMs = 1;
constexpr uint32_t MaximumPeriodMs = 1000000;
constexpr int64_t NsPerMs = 1000000;
constexpr int64_t NsPerSecond = 1000000000;
constexpr int TimerThreadPriority = 70;

enum class TimerKind { OneShot, Periodic, Deadline };

struct Timer {
    uint32_t id = 0;
    TimerKind kind = TimerKind::Periodic;
    int64_t periodNs = NsPerMs;
    TimerCallback callback = nullptr;
    DeadlineCallback deadlineCallback = nullptr;
    uintptr_t user = 0;
    std::atomic<bool> killed{false};
    // Set once, by whoever removed the timer from the registry: that one owns the thread.
    bool detachSelf = false;
    std::mutex startGate;  // held by timeSetEvent until `thread` is assigned
    std::thread thread;
    // Counts wake-ups (kill or timeWakeEvent). The thread sleeps in one futex wait on it with an
    // absolute deadline: a single system call per sleep, the cheapest way to be woken early.
    std::atomic<uint32_t> wakes{0};

    void wake()
    {
        wakes.fetch_add(1, std::memory_order_release);
        syscall(SYS_futex, &wakes, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

    // Sleeps until deadlineNs (NoDeadline: until woken), unless a wake-up came after `seen`
    // was read; true when woken before the deadline.
    bool sleepUntil(int64_t deadlineNs, uint32_t seen)
    {
        timespec when{static_cast<time_t>(deadlineNs / NsPerSecond), static_cast<long>(deadlineNs % NsPerSecond)};
        while (wakes.load(std::memory_order_acquire) == seen) {
            if (deadlineNs != NoDeadline && monotonicNanoseconds() >= deadlineNs) return false;
            syscall(SYS_futex, &wakes, FUTEX_WAIT_BITSET_PRIVATE, seen, deadlineNs == NoDeadline ? nullptr : &when,
                    nullptr, FUTEX_BITSET_MATCH_ANY);
        }
        return true;
    }
};

struct Registry {
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<Timer>> timers;
    uint32_t nextId = 1;
};

// Never destroyed: a timer still running at exit must not meet a destroyed registry.
Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

struct Priority {
    std::mutex mutex;
    std::condition_variable known;
    std::string text;
    bool reported = false;
};

Priority& priority()
{
    static auto* instance = new Priority;
    return *instance;
}

thread_local Timer* runningTimer = nullptr;

// Real-time scheduling where allowed; otherwise the timer runs at normal priority. The
// kernel's timer slack would let a normal thread's deadlines come up to 50 us late.
void askForRealTime()
{
    prctl(PR_SET_TIMERSLACK, 1UL);
    std::string text = raiseThreadToRealTime(TimerThreadPriority);
    Priority& p = priority();
    std::lock_guard lock(p.mutex);
    if (!p.reported) std::fprintf(stderr, "Tarvenoli timer: %s\n", text.c_str());
    p.reported = true;
    p.text = std::move(text);
    p.known.notify_all();
}

// Removes the timer from the registry; true when this call did it.
bool unregister(const Timer& timer)
{
    std::lock_guard lock(registry().mutex);
    return registry().timers.erase(timer.id) > 0;
}

bool killed(const Timer& timer) { return timer.killed.load(std::memory_order_acquire); }

void runTicks(Timer& timer)
{
    // Ticks land just after a whole millisecond of timeGetTime, so a reading taken in the
    // callback never flickers between two values from one tick to the next.
    constexpr int64_t TickOffsetNs = 20000;
    int64_t deadline = (monotonicNanoseconds() + timer.periodNs) / NsPerMs * NsPerMs + NsPerMs + TickOffsetNs;
    for (;;) {
        // The wake count before the kill flag: a kill between the two still ends the sleep.
        const uint32_t seen = timer.wakes.load(std::memory_order_acquire);
        if (killed(timer)) break;
        timer.sleepUntil(deadline, seen);
        if (killed(timer)) break;
        if (monotonicNanoseconds() < deadline) continue;
        timer.callback(timer.id, 0, timer.user, 0, 0);
        if (timer.kind == TimerKind::OneShot) {
            if (unregister(timer)) timer.detachSelf = true;
            break;
        }
        // Stay on the grid of the first deadline; ticks missed while descheduled are skipped.
        deadline += timer.periodNs;
        int64_t now = monotonicNanoseconds();
        if (deadline <= now) deadline += ((now - deadline) / timer.periodNs + 1) * timer.periodNs;
    }
}

void runDeadlines(Timer& timer)
{
    for (;;) {
        // Read before the callback: a wake-up while it runs has it run again at once.
        const uint32_t seen = timer.wakes.load(std::memory_order_acquire);
        if (killed(timer)) break;
        const int64_t deadline = timer.deadlineCallback(timer.id, timer.user);
        if (killed(timer)) break;
        timer.sleepUntil(deadline, seen);
    }
}

void runTimer(std::shared_ptr<Timer> timer)
{
    {
        std::lock_guard started(timer->startGate);
    }
    runningTimer = timer.get();
    askForRealTime();
    if (timer->kind == TimerKind::Deadline)
        runDeadlines(*timer);
    else
        runTicks(*timer);
    if (timer->detachSelf) timer->thread.detach();
}

uint32_t startTimer(std::shared_ptr<Timer> timer)
{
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

std::shared_ptr<Timer> findTimer(uint32_t timerId)
{
    std::lock_guard lock(registry().mutex);
    auto found = registry().timers.find(timerId);
    return found == registry().timers.end() ? nullptr : found->second;
}

void noTick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {}

}  // namespace

MMRESULT timeGetDevCaps(TimeCaps* caps, uint32_t capsSize)
{
    if (caps == nullptr || capsSize < sizeof(TimeCaps)) return TIMERR_STRUCT;
    caps->periodMin = MinimumPeriodMs;
    caps->periodMax = MaximumPeriodMs;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(uint32_t period)
{
    return period < MinimumPeriodMs || period > MaximumPeriodMs ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(uint32_t period) { return timeBeginPeriod(period); }

uint32_t timeSetEvent(uint32_t delay, uint32_t /*resolution*/, TimerCallback callback, uintptr_t user, uint32_t flags)
{
    if (callback == nullptr || delay < MinimumPeriodMs || delay > MaximumPeriodMs) return 0;
    auto timer = std::make_shared<Timer>();
    timer->periodNs = int64_t{delay} * NsPerMs;
    timer->kind = (flags & TIME_PERIODIC) != 0 ? TimerKind::Periodic : TimerKind::OneShot;
    timer->callback = callback;
    timer->user = user;
    return startTimer(std::move(timer));
}

uint32_t timeSetDeadlineEvent(DeadlineCallback callback, uintptr_t user)
{
    if (callback == nullptr) return 0;
    auto timer = std::make_shared<Timer>();
    timer->kind = TimerKind::Deadline;
    timer->deadlineCallback = callback;
    timer->user = user;
    return startTimer(std::move(timer));
}

MMRESULT timeWakeEvent(uint32_t timerId)
{
    std::shared_ptr<Timer> timer = findTimer(timerId);
    if (!timer || timer->kind != TimerKind::Deadline) return TIMERR_NOCANDO;
    timer->wake();
    return TIMERR_NOERROR;
}

MMRESULT timeKillEvent(uint32_t timerId)
{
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
    timer->wake();
    {
        std::lock_guard started(timer->startGate);
    }
    timer->thread.join();
    return TIMERR_NOERROR;
}

uint32_t timeGetTime() { return static_cast<uint32_t>(static_cast<uint64_t>(monotonicNanoseconds() / NsPerMs)); }

int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * NsPerSecond + now.tv_nsec;
}

std::string timerPriorityText()
{
    Priority& p = priority();
    {
        std::lock_guard lock(p.mutex);
        if (p.reported) return p.text;
    }
    const uint32_t probe = timeSetEvent(1, 1, noTick, 0, TIME_ONESHOT);
    std::unique_lock lock(p.mutex);
    if (probe != 0) p.known.wait(lock, [&] { return p.reported; });
    return p.reported ? p.text : std::string("normal priority (no timer thread could start)");
}

}  // namespace platform
