// The time-to-frame line against a simulated server whose period starts wander around a sample
// clock that runs 60 ppm fast of ours, as a sound card's does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/jack_frame_line.h"

namespace {

using platform::midi::FrameLine;

constexpr double Nominal = 48000 / 1e9;  // frames per ns
constexpr double True = Nominal * (1 + 60e-6);
constexpr uint32_t Period = 1024;

// The server's belief of when the period at `frame` began: the true time and up to ±25 frames
// of wake-up noise (a fixed pseudo-random sequence), and every 500th period one 400 frames late.
int64_t reportedNs(int64_t frame, int64_t originNs, uint32_t& noise)
{
    noise = noise * 1664525 + 1013904223;
    double jitterFrames = (double(noise >> 8) / double(1 << 24) - 0.5) * 50;
    if (frame / Period % 500 == 499) jitterFrames += 400;
    return originNs + std::llround((double(frame) + jitterFrames) / True);
}

// The frame the true clock gives, as the server counts it from `firstFrame`.
uint32_t trueFrame(int64_t ns, int64_t originNs, uint32_t firstFrame)
{
    return firstFrame + uint32_t(std::llround(double(ns - originNs) * True));
}

TEST(JackFrameLineTest, FollowsTheSampleClockThroughNoisyAndLatePeriodStartsAndAcrossTheWrap)
{
    // Starts just below the wrap of the server's frame counter, which passes it after 8 periods.
    for (const uint32_t firstFrame : {uint32_t{1000}, uint32_t(-8 * Period)}) {
        FrameLine line;
        uint32_t noise = 1;
        const int64_t originNs = 5'000'000'000;
        double worst = 0, worstStep = 0;
        uint32_t previous = 0;
        for (int64_t cycle = 0; cycle < 3000; ++cycle) {
            const int64_t frame = cycle * Period;
            line.observe(firstFrame + uint32_t(frame), reportedNs(frame, originNs, noise), Period, Nominal);
            // A time one period and a guard ahead, as a message's.
            const int64_t ns = originNs + std::llround(double(frame + 2 * Period) / True);
            const uint32_t placed = line.frameAt(ns);
            if (cycle >= int64_t(FrameLine::Window)) {
                worst = std::max(worst, std::abs(double(int32_t(placed - trueFrame(ns, originNs, firstFrame)))));
                // From one period to the next the line moves by a fraction of a frame.
                const double moved = double(int32_t(placed - previous)) - double(Period);
                worstStep = std::max(worstStep, std::abs(moved));
            }
            previous = placed;
        }
        EXPECT_LE(worst, 3) << "first frame " << firstFrame;
        EXPECT_LE(worstStep, 1) << "first frame " << firstFrame;
    }
}

// The server moves its clock: 50 ms at once (further than a period) or 300 frames for good
// (less than a period, no xrun told). The line follows at once, or after ShiftPeriods periods.
TEST(JackFrameLineTest, AServerClockThatMovesForGoodIsFollowed)
{
    struct Case {
        int64_t shiftNs;
        int periodsToFollow;
    };
    for (const Case c : {Case{50'000'000, 1}, Case{std::llround(300 / Nominal), FrameLine::ShiftPeriods}}) {
        FrameLine line;
        auto startNs = [&](uint32_t cycle) {
            return std::llround(double(cycle * Period) / Nominal) + (cycle >= 100 ? c.shiftNs : 0);
        };
        uint32_t cycle = 0;
        for (; cycle < 100; ++cycle) line.observe(cycle * Period, startNs(cycle), Period, Nominal);
        for (; cycle < 100 + uint32_t(c.periodsToFollow) - 1; ++cycle) {
            line.observe(cycle * Period, startNs(cycle), Period, Nominal);
            EXPECT_NE(line.frameAt(startNs(cycle)), cycle * Period) << "cycle " << cycle;
        }
        line.observe(cycle * Period, startNs(cycle), Period, Nominal);
        EXPECT_EQ(line.frameAt(startNs(cycle)), cycle * Period) << c.shiftNs;
        EXPECT_EQ(line.frameAt(startNs(cycle) + 1'000'000), cycle * Period + 48) << c.shiftNs;
    }
}

}  // namespace
