/*
 * Checks the millisecond clock, periodic and one-shot timers, and timers that choose their own
 * next deadline. Tests that run a timer pass the address of a log on their own stack as the user
 * value; the callback stamps and counts there on a timer thread while the test polls the atomics
 * through waitFor. The log must outlive the last callback. timeKillEvent called from another
 * thread waits for a running callback, but a timer that kills itself needs a further wait until
 * running is 0.
 */
#include "platform/timer_services.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform;
using namespace std::chrono_literals;

int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// stamps is a plain array published through ticks: stamps[n] may be read once ticks has reached n
// + 1. The settings for a run are stored before the timer is created.
struct TickLog {
    std::atomic<int> ticks{0};
    // Ticks count from 1, so 0 means that the callback never kills its timer.
    std::atomic<uint32_t> killAtTick{0};
    std::atomic<uint32_t> timerId{0};
    // The starting value marks that no kill has been made yet, so it must differ from the results
    // timeKillEvent gives here.
    std::atomic<uint32_t> killResult{12345};
    std::atomic<int> running{0};
    std::atomic<int> sleepMs{0};
    int64_t stamps[64] = {};
};

void onTick(uint32_t timerId, uint32_t, uintptr_t user, uintptr_t, uintptr_t)
{
    auto* log = reinterpret_cast<TickLog*>(user);
    log->running.fetch_add(1);
    // One timer thread per log: the stamp is written before the count that publishes it.
    int tick = log->ticks.load() + 1;
    // Tick 1 goes to stamps[0] and tick 64 to stamps[63]; later ticks are counted but not stamped.
    if (tick <= 64) log->stamps[tick - 1] = monotonicNs();
    log->ticks.store(tick);
    // Sleeps with running still raised, which gives another thread time to kill the timer in the
    // middle of a callback.
    if (log->sleepMs.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(log->sleepMs.load()));
    if (log->killAtTick.load() == static_cast<uint32_t>(tick)) log->killResult.store(timeKillEvent(timerId));
    // This is the last touch of the log; lowering running any earlier would let a test destroy it
    // too soon.
    log->running.fetch_sub(1);
}

// The condition is tested before the time limit, so one that already holds succeeds at once.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 2000ms)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(TimerServices, CapsAndPeriods)
{
    TimeCaps caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.periodMin, 1u);
    EXPECT_GE(caps.periodMax, 1000u);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_STRUCT);
    EXPECT_EQ(timeGetDevCaps(&caps, 4), TIMERR_STRUCT);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    // Periods below periodMin (1) or above periodMax are refused.
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeEndPeriod(caps.periodMax + 1), TIMERR_NOCANDO);
}

TEST(TimerServices, TimeGetTimeFollowsTheMonotonicClock)
{
    uint32_t before = static_cast<uint32_t>(monotonicNs() / 1000000);
    uint32_t reading = timeGetTime();
    uint32_t after = static_cast<uint32_t>(monotonicNs() / 1000000);
    // If before is 0xFFFFFFFE and the reading is 1, the difference is 3.
    EXPECT_LE(reading - before, after - before);  // unsigned: correct across the wrap too
    std::this_thread::sleep_for(20ms);
    uint32_t elapsed = timeGetTime() - reading;
    // Both readings are whole milliseconds, yet a sleep of at least 20 ms cannot show less: 5.9
    // and 25.9 become 5 and 25.
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 1000u);
}

TEST(TimerServices, RefusesBadArguments)
{
    TickLog log;
    // An id of 0 means that no timer was created, so a real timer must never get it.
    EXPECT_EQ(timeSetEvent(1, 1, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(0, 1, onTick, reinterpret_cast<uintptr_t>(&log), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeKillEvent(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeKillEvent(0xFFFFFFF0u), TIMERR_NOCANDO);
}

TEST(TimerServices, PeriodicTicksStayOnTheMillisecondGrid)
{
    TickLog log;
    // Read before the timer exists, so the grid cannot begin earlier than this.
    int64_t start = monotonicNs();
    uint32_t id = timeSetEvent(1, 1, onTick, reinterpret_cast<uintptr_t>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(waitFor([&] { return log.ticks.load() >= 64; }));
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
    // Deadlines lie on the grid start + k ms and only ever move forward, so tick n never comes
    // before start + (n + 1) ms, however loaded the machine is.
    for (int n = 0; n < 64; ++n) {
        // The first tick may come no sooner than 1 ms after start, and the last of the 64 no
        // sooner than 64 ms.
        EXPECT_GE(log.stamps[n] - start, (n + 1) * 1000000) << "tick " << n << " came early";
        if (n > 0) {
            EXPECT_GT(log.stamps[n], log.stamps[n - 1]);
        }
    }
    int64_t span = log.stamps[63] - log.stamps[0];
    // The 63 gaps ideally take 63 ms; the wide limit of 500 ms leaves room for a loaded machine.
    EXPECT_LT(span, 500000000) << "ticks far slower than one per millisecond";
    int64_t worst = 0;
    // Measured from the first tick and only printed, since lateness depends on the machine's load.
    for (int n = 1; n < 64; ++n) worst = std::max(worst, std::abs(log.stamps[n] - log.stamps[0] - n * 1000000));
    std::printf("64 ticks: span %.3f ms, worst deviation from the grid %.3f ms\n", span / 1e6, worst / 1e6);
}

TEST(TimerServices, KillFromOwnCallbackReturnsAtOnceAndStopsTicks)
{
    TickLog log;
    log.killAtTick = 3;
    uint32_t id = timeSetEvent(1, 1, onTick, reinterpret_cast<uintptr_t>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(waitFor([&] { return log.killResult.load() != 12345u; }));
    EXPECT_EQ(log.killResult.load(), TIMERR_NOERROR);
    std::this_thread::sleep_for(20ms);
    // The 20 ms pause would hold many more ticks if the timer were still alive.
    EXPECT_EQ(log.ticks.load(), 3);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
    ASSERT_TRUE(waitFor([&] { return log.running.load() == 0; }));  // before `log` goes
}

TEST(TimerServices, KillFromAnotherThreadWaitsForTheRunningCallback)
{
    TickLog log;
    log.sleepMs = 30;
    uint32_t id = timeSetEvent(1, 1, onTick, reinterpret_cast<uintptr_t>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(waitFor([&] { return log.running.load() == 1; }));
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // Checked with no wait, so timeKillEvent itself must have waited out the callback's 30 ms
    // sleep.
    EXPECT_EQ(log.running.load(), 0);
    int ticks = log.ticks.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(log.ticks.load(), ticks);
}

TEST(TimerServices, OneShotFiresOnceAfterItsDelay)
{
    TickLog log;
    int64_t start = monotonicNs();
    uint32_t id = timeSetEvent(15, 1, onTick, reinterpret_cast<uintptr_t>(&log), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(waitFor([&] { return log.ticks.load() == 1; }));
    EXPECT_GE(log.stamps[0] - start, 15000000);
    // Longer than two further delays of 15 ms, so a timer that repeated would show up.
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(log.ticks.load(), 1);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);  // a fired one-shot is gone
}

TEST(TimerServices, ManyTimersStartAndStopConcurrently)
{
    std::vector<std::thread> threads;
    // The worker threads count failures here, and the total is checked once they have joined.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            for (int round = 0; round < 10; ++round) {
                TickLog log;
                // Alternates between self-killing and outside kills: thread 0 self-kills on even
                // rounds and thread 1 on odd ones, so both kinds overlap.
                log.killAtTick = (round + t) % 2 == 0 ? 2 : 0;
                uint32_t id = timeSetEvent(1, 1, onTick, reinterpret_cast<uintptr_t>(&log), TIME_PERIODIC);
                if (id == 0) {
                    ++failures;
                    continue;
                }
                if (!waitFor([&] { return log.ticks.load() >= 2; })) ++failures;
                MMRESULT killed = timeKillEvent(id);
                // Only a timer that does not kill itself must still be there to kill; for the
                // others either result is accepted.
                if (log.killAtTick.load() == 0 && killed != TIMERR_NOERROR) ++failures;
                // A self-killed timer may still be leaving its callback: wait before `log` goes.
                if (!waitFor([&] { return log.running.load() == 0; })) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

struct DeadlineLog {
    std::atomic<int> calls{0};
    // Not atomic, so it must be set before the timer is created.
    int64_t firstDeadline = 0;
    int64_t stamps[8] = {};
};

// The first call asks for firstDeadline, every later one for nothing (sleep until woken).
int64_t onDeadline(uint32_t, uintptr_t user)
{
    auto* log = reinterpret_cast<DeadlineLog*>(user);
    int call = log->calls.load() + 1;
    if (call <= 8) log->stamps[call - 1] = monotonicNs();
    log->calls.store(call);
    return call == 1 ? log->firstDeadline : NoDeadline;
}

TEST(TimerServices, ADeadlineTimerSleepsUntilItsDeadlineOrAWakeUp)
{
    DeadlineLog log;
    int64_t start = monotonicNs();
    // A deadline is an absolute time on the monotonic clock, not a delay.
    log.firstDeadline = start + 20000000;
    uint32_t id = timeSetDeadlineEvent(onDeadline, reinterpret_cast<uintptr_t>(&log));
    ASSERT_NE(id, 0u);
    // The first call comes without a wake-up and asks for the deadline; the second is the one made
    // at it.
    ASSERT_TRUE(waitFor([&] { return log.calls.load() >= 2; }));
    EXPECT_GE(log.stamps[1], log.firstDeadline) << "the deadline call came early";
    // With no deadline it runs again only when woken, and then at once.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(log.calls.load(), 2);
    int64_t woken = monotonicNs();
    EXPECT_EQ(timeWakeEvent(id), TIMERR_NOERROR);
    ASSERT_TRUE(waitFor([&] { return log.calls.load() == 3; }));
    EXPECT_GE(log.stamps[2], woken);
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);  // wakes the sleeping thread to end it
    EXPECT_EQ(timeWakeEvent(id), TIMERR_NOCANDO);
    EXPECT_EQ(log.calls.load(), 3);
    EXPECT_EQ(timeSetDeadlineEvent(nullptr, 0), 0u);
}

TEST(TimerServices, PriorityTextSaysWhatTheTimerThreadGot)
{
    const std::string text = timerPriorityText();
    // Only the beginning is compared, because the rest depends on what the system granted.
    const bool known = text.rfind("SCHED_FIFO priority ", 0) == 0 || text.rfind("SCHED_RR priority ", 0) == 0 ||
                       text.rfind("normal priority", 0) == 0;
    EXPECT_TRUE(known) << text;
}

}  // namespace
