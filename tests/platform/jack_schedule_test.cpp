// The placement of messages in JACK periods, on a simulated server clock: 48 kHz, 256-frame
// periods, the sender's messages due every 1.7 ms and pushed when the sender wakes up.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/jack_schedule.h"

namespace {

using platform::midi::GuardUs;
using platform::midi::JackSchedule;

constexpr int64_t Rate = 48000;
constexpr uint32_t Period = 256;
constexpr int64_t PeriodUs = Period * 1000000 / Rate;  // 5333 µs
constexpr int64_t LatencyUs = PeriodUs + GuardUs;
constexpr int64_t StartUs = 1000000;

uint32_t frameOf(int64_t us) { return static_cast<uint32_t>(std::llround(static_cast<double>(us) * Rate / 1e6)); }

struct Placed {
    uint32_t frame;
    uint32_t message;
    bool operator==(const Placed&) const = default;
};

// Runs the server's periods in time order; before each one the sender pushes every message
// it has woken up for (due time + wake-up delay), as the timer thread would.
std::vector<Placed> play(const std::vector<int64_t>& dueUs, const std::vector<int64_t>& lateUs)
{
    JackSchedule schedule;
    std::vector<Placed> placed;
    size_t pushed = 0;
    for (uint32_t cycleStart = frameOf(StartUs); placed.size() < dueUs.size(); cycleStart += Period) {
        const int64_t cycleUs = std::llround(cycleStart * 1e6 / Rate);
        for (; pushed < dueUs.size() && dueUs[pushed] + lateUs[pushed] <= cycleUs; ++pushed)
            EXPECT_TRUE(schedule.push(static_cast<uint32_t>(pushed), dueUs[pushed] + LatencyUs));
        schedule.fill(cycleStart, Period, frameOf, [&](uint32_t offset, uint32_t message) {
            placed.push_back({cycleStart + offset, message});
        });
    }
    EXPECT_TRUE(schedule.drained());
    return placed;
}

TEST(JackScheduleTest, AWakeUpLateByLessThanTheGuardLeavesThePlacementUnchanged)
{
    std::vector<int64_t> due;
    for (int i = 0; i < 200; ++i) due.push_back(StartUs + 10000 + i * 1700);
    std::vector<Placed> ideal;
    for (size_t i = 0; i < due.size(); ++i) ideal.push_back({frameOf(due[i] + LatencyUs), static_cast<uint32_t>(i)});

    const std::vector<int64_t> onTime(due.size(), 0);
    EXPECT_EQ(play(due, onTime), ideal);
    // Wake-ups late by varied amounts below the guard, as on a loaded machine.
    std::vector<int64_t> late;
    for (size_t i = 0; i < due.size(); ++i) late.push_back(static_cast<int64_t>((i * 7919) % GuardUs));
    EXPECT_EQ(play(due, late), ideal);
    EXPECT_EQ(play(due, std::vector<int64_t>(due.size(), GuardUs - 1)), ideal);
}

TEST(JackScheduleTest, AMessageLaterThanTheGuardPlaysAtOnceAndKeepsItsOrder)
{
    const std::vector<int64_t> due = {StartUs + 10000, StartUs + 10100, StartUs + 30000};
    // The first two come 12 ms late in one wake-up: both at the start of the first period
    // after they came, in order; the third is on time.
    const std::vector<Placed> placed = play(due, {12000, 11900, 0});
    ASSERT_EQ(placed.size(), 3u);
    uint32_t firstPeriodAfter = frameOf(StartUs);
    while (std::llround(firstPeriodAfter * 1e6 / Rate) < due[0] + 12000) firstPeriodAfter += Period;
    EXPECT_EQ(placed[0], (Placed{firstPeriodAfter, 0}));
    EXPECT_EQ(placed[1], (Placed{firstPeriodAfter, 1}));
    EXPECT_EQ(placed[2], (Placed{frameOf(due[2] + LatencyUs), 2}));
}

}  // namespace
