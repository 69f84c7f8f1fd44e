// The groove's pure function: where and whether a filled cell's hits fall, from the block's
// settings, its seed and the cell's occurrence alone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/groove.h"

namespace engine_tests {
namespace {

using engine::GrooveBlock;
using engine::GrooveCell;
using engine::GrooveHit;
using engine::MaxRatchet;
using engine::StepParts;

// Holds one groove block that the tests edit directly. Its values are departures from plain
// playing, so a fresh block changes nothing.
class GrooveHits : public ::testing::Test {
protected:
    engine::PatternGroove& pattern(int p) { return block_->patterns[p]; }
    // The byte stores the chance in percent that a hit is left out: 0 plays every time, 75 plays a
    // quarter of the time.
    uint8_t& missing(int p, int line, int step)
    {
        return block_->missingChance[engine::grooveCellIndex(p, line, step)];
    }
    uint8_t& repeat(int p, int line, int step) { return block_->repeat[engine::grooveCellIndex(p, line, step)]; }

    std::vector<GrooveHit> hitsOf(const GrooveCell& cell) const
    {
        // The view is loaded anew on each call, so a setting changed between two calls counts from
        // the next one.
        const engine::PatternGrooveView view = engine::loadPatternGroove(block_.get(), cell.pattern);
        // The caller supplies room for MaxRatchet hits, and only the first count entries are
        // filled.
        GrooveHit hits[MaxRatchet];
        const int count = engine::grooveHits(block_.get(), view, cell, hits);
        return std::vector<GrooveHit>(hits, hits + count);
    }

    std::unique_ptr<GrooveBlock> block_ = std::make_unique<GrooveBlock>();
};

TEST_F(GrooveHits, NoBlockAndAnEmptyBlockPlayEveryCellOnceOnTheGrid)
{
    // The fields are pattern, line, step, division, occurrence and velocity, in that order.
    const GrooveCell cell{3, 7, 5, 4, 11, 93};
    GrooveHit hits[MaxRatchet];
    ASSERT_EQ(engine::grooveHits(nullptr, engine::loadPatternGroove(nullptr, 3), cell, hits), 1);
    EXPECT_EQ(hits[0].stepPart, 0u);
    EXPECT_EQ(hits[0].offsetUs, 0);
    EXPECT_EQ(hits[0].velocity, 93);
    const std::vector<GrooveHit> inEmpty = hitsOf(cell);
    ASSERT_EQ(inEmpty.size(), 1u);
    EXPECT_EQ(inEmpty[0].stepPart, 0u);
    EXPECT_EQ(inEmpty[0].offsetUs, 0);
    EXPECT_EQ(inEmpty[0].velocity, 93);
    // Without early offsets there is nothing to compute ahead of the grid.
    EXPECT_EQ(engine::grooveLeadUs(engine::loadPatternGroove(block_.get(), 3)), 0);
}

// The second step of each pair within a beat is late by (swing - 50) / 50 of a step; with an
// odd Division the beat's last step is unpaired and stays on the grid.
TEST_F(GrooveHits, SwingDelaysTheSecondStepOfEachPairInABeat)
{
    struct Case {
        int swing;  // tenths of a percent
        int division;
        int step;
        uint32_t part;
    };
    // A step has 6000 parts. Swing 66.0 % gives (66 - 50) / 50 = 0.32 of a step, or 1920 parts.
    // Pairs restart with each beat: with division 4, step 5 is the beat's second step and is late,
    // while with division 5, steps 4 and 9 are the unpaired last ones.
    const Case cases[] = {{660, 4, 0, 0},    {660, 4, 1, 1920},  {660, 4, 2, 0},    {660, 4, 3, 1920},
                          {660, 4, 5, 1920}, {750, 4, 1, 3000},  {500, 4, 1, 0},    {667, 2, 1, 2004},
                          {600, 3, 1, 1200}, {600, 3, 2, 0},     {600, 3, 4, 1200}, {600, 3, 5, 0},
                          {700, 5, 3, 2400}, {700, 5, 4, 0},     {700, 5, 9, 0},    {700, 1, 0, 0},
                          {700, 1, 3, 0},    {660, 16, 15, 1920}};
    for (const Case& c : cases) {
        // The block stores the tenths of a percent above straight, so 660 becomes 160 and the
        // largest case, 750, still fits in a byte.
        pattern(2).swingAbove = uint8_t(c.swing - engine::StraightSwing);
        const std::vector<GrooveHit> hits = hitsOf({2, 0, c.step, c.division, 0, 100});
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].stepPart, c.part) << "swing " << c.swing << " division " << c.division << " step " << c.step;
        EXPECT_EQ(hits[0].offsetUs, 0);
    }
}

TEST_F(GrooveHits, ARatchetSpreadsItsHitsEvenlyOverTheStepAfterTheSwing)
{
    // 160 above straight is 66.0 %, which is where the 1920 parts below come from.
    pattern(0).swingAbove = 160;
    for (int ratchet = 1; ratchet <= MaxRatchet; ++ratchet) {
        // Step 1 is swung and step 2 is not, so the same ratchet is seen both ways. The condition
        // 1 of 1 lets it play on every loop.
        repeat(0, 4, 1) = engine::packRepeat(ratchet, 1, 1);
        repeat(0, 4, 2) = engine::packRepeat(ratchet, 1, 1);
        const std::vector<GrooveHit> swung = hitsOf({0, 4, 1, 4, 0, 90});
        const std::vector<GrooveHit> straight = hitsOf({0, 4, 2, 4, 0, 90});
        ASSERT_EQ(swung.size(), size_t(ratchet));
        ASSERT_EQ(straight.size(), size_t(ratchet));
        for (int hit = 0; hit < ratchet; ++hit) {
            // A ratchet of 2 on the straight step falls at 0 and 3000. On the swung step 4080
            // parts remain, so its hits fall at 1920 and 3960.
            EXPECT_EQ(straight[hit].stepPart, uint32_t(hit) * StepParts / uint32_t(ratchet)) << ratchet;
            // A swung step's hits share what the swing leaves of it.
            EXPECT_EQ(swung[hit].stepPart, 1920 + uint32_t(hit) * (StepParts - 1920) / uint32_t(ratchet)) << ratchet;
            EXPECT_EQ(swung[hit].velocity, 90);
        }
    }
}

TEST_F(GrooveHits, ProbabilityPlaysItsShareOfOccurrences)
{
    for (const int percent : {1, 25, 50, 90, 100}) {
        missing(1, 2, 3) = uint8_t(100 - percent);
        int played = 0;
        // At 50 % the standard deviation over 20000 draws is about 0.35 points, so the tolerance
        // of 1.5 is wide for chance but would still show a wrong share.
        constexpr int Occurrences = 20000;
        for (uint32_t occurrence = 0; occurrence < Occurrences; ++occurrence)
            played += int(hitsOf({1, 2, 3, 4, occurrence, 100}).size());
        EXPECT_NEAR(100.0 * played / Occurrences, percent, 1.5) << percent << " %";
    }
}

TEST_F(GrooveHits, AConditionPlaysOnlyOnItsLoopOfEveryB)
{
    struct Case {
        int loop, every;
    };
    // Loops count from 1 and occurrences from 0, so 3 of 4 plays on occurrences 2, 6, 10 and so
    // on.
    for (const Case c : {Case{1, 1}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{8, 8}, Case{1, 7}}) {
        repeat(0, 0, 0) = engine::packRepeat(1, c.loop, c.every);
        for (uint32_t occurrence = 0; occurrence < 40; ++occurrence)
            EXPECT_EQ(hitsOf({0, 0, 0, 4, occurrence, 100}).size(), int(occurrence) % c.every == c.loop - 1 ? 1u : 0u)
                << c.loop << " of " << c.every << ", occurrence " << occurrence;
    }
    // A damaged byte with A beyond B is taken as B's last loop.
    repeat(0, 0, 0) = uint8_t((3 - 1) << 2 | (7 - 1) << 5);
    EXPECT_EQ(hitsOf({0, 0, 0, 4, 2, 100}).size(), 1u);
    EXPECT_EQ(hitsOf({0, 0, 0, 4, 6, 100}).size(), 0u);
}

TEST_F(GrooveHits, MutedLinesAndLinesBesideASoloAreSilent)
{
    pattern(5).lineFlags[3] = engine::LineMuted;
    EXPECT_TRUE(hitsOf({5, 3, 0, 4, 0, 100}).empty());
    EXPECT_EQ(hitsOf({5, 4, 0, 4, 0, 100}).size(), 1u);
    pattern(5).lineFlags[7] = engine::LineSoloed;
    pattern(5).lineFlags[9] = engine::LineSoloed | engine::LineMuted;
    EXPECT_EQ(hitsOf({5, 7, 0, 4, 0, 100}).size(), 1u);
    EXPECT_TRUE(hitsOf({5, 4, 0, 4, 0, 100}).empty());
    EXPECT_TRUE(hitsOf({5, 9, 0, 4, 0, 100}).empty());
    // Another pattern's flags do not reach this one.
    EXPECT_EQ(hitsOf({6, 4, 0, 4, 0, 100}).size(), 1u);
}

TEST_F(GrooveHits, HumanizeStaysInItsSpreadAroundTheLineOffsetAndVelocityIn1To127)
{
    pattern(0).humanizeTimeMs = 20;
    pattern(0).humanizeVelocity = 30;
    pattern(0).lineOffsetMs[1] = -20;
    pattern(0).lineOffsetMs[2] = 15;
    for (const int line : {0, 1, 2}) {
        // Offsets are set in milliseconds and hits report microseconds.
        const int32_t center = pattern(0).lineOffsetMs[line] * 1000;
        for (const int velocity : {1, 10, 64, 120, 127}) {
            // The extremes start from the unaltered values, so the checks for a used spread pass
            // only if draws really moved away from them.
            int32_t earliest = center, latest = center;
            int lowest = velocity, highest = velocity;
            for (uint32_t occurrence = 0; occurrence < 2000; ++occurrence) {
                const std::vector<GrooveHit> hits = hitsOf({0, line, 1, 4, occurrence, uint8_t(velocity)});
                ASSERT_EQ(hits.size(), 1u);
                earliest = std::min(earliest, hits[0].offsetUs);
                latest = std::max(latest, hits[0].offsetUs);
                lowest = std::min<int>(lowest, hits[0].velocity);
                highest = std::max<int>(highest, hits[0].velocity);
            }
            EXPECT_GE(earliest, center - 20000);
            EXPECT_LE(latest, center + 20000);
            // The spread is used to both sides.
            EXPECT_LT(earliest, center - 18000);
            EXPECT_GT(latest, center + 18000);
            // Velocity 10 would reach down to -20 and is held at 1, while its upper end is 40. The
            // 2000 draws are expected to hit both ends exactly.
            EXPECT_EQ(lowest, std::max(1, velocity - 30)) << velocity;
            EXPECT_EQ(highest, std::min(127, velocity + 30)) << velocity;
        }
    }
    // The step is computed ahead by the earliest a hit can fall.
    EXPECT_EQ(engine::grooveLeadUs(engine::loadPatternGroove(block_.get(), 0)), 40000);
    pattern(0).lineOffsetMs[1] = 5;
    EXPECT_EQ(engine::grooveLeadUs(engine::loadPatternGroove(block_.get(), 0)), 20000);
}

TEST_F(GrooveHits, ValuesBeyondTheLimitsAreHeldToThem)
{
    // 255 above straight would be 75.5 %. It is held to 75 %, which is half a step late.
    pattern(0).swingAbove = 255;
    pattern(0).humanizeTimeMs = 200;
    pattern(0).lineOffsetMs[0] = -100;
    const engine::PatternGrooveView view = engine::loadPatternGroove(block_.get(), 0);
    EXPECT_EQ(engine::grooveLeadUs(view), (engine::MaxLineOffsetMs + engine::MaxHumanizeTimeMs) * 1000);
    for (uint32_t occurrence = 0; occurrence < 200; ++occurrence) {
        const std::vector<GrooveHit> hits = hitsOf({0, 0, 1, 4, occurrence, 100});
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].stepPart, StepParts / 2);
        // The range is an offset of -20 ms with a spread of 20 ms to either side, far inside the
        // -100 and 200 ms that were set.
        EXPECT_GE(hits[0].offsetUs, -40000);
        EXPECT_LE(hits[0].offsetUs, 0);
    }
    // A chance byte beyond 99 still plays 1 % of the time.
    missing(0, 0, 1) = 250;
    int played = 0;
    for (uint32_t occurrence = 0; occurrence < 20000; ++occurrence)
        played += int(hitsOf({0, 0, 1, 4, occurrence, 100}).size());
    // One percent of 20000 is 200 hits with a standard deviation of about 14, so 80 leaves ample
    // room.
    EXPECT_NEAR(played, 200, 80);
}

// Every choice is a function of the seed and the cell's place and occurrence: the same inputs
// give the same hits, another seed another variation.
TEST_F(GrooveHits, TheSameInputsGiveTheSameHitsAndAnotherSeedOthers)
{
    pattern(0).humanizeTimeMs = 10;
    pattern(0).humanizeVelocity = 20;
    // With a chance of 50 % the seed decides which occurrences play as well as how each hit is
    // shifted.
    missing(0, 0, 2) = 50;
    const auto variation = [&] {
        std::vector<std::vector<int>> all;
        for (uint32_t occurrence = 0; occurrence < 64; ++occurrence)
            for (const GrooveHit& hit : hitsOf({0, 0, 2, 4, occurrence, 100}))
                all.push_back({int(occurrence), hit.offsetUs, hit.velocity});
        return all;
    };
    block_->seed = 12345;
    const auto first = variation();
    EXPECT_EQ(variation(), first);
    // The copy lives at another address with the same contents, so a choice that depended on the
    // block's address would show here.
    block_ = std::make_unique<GrooveBlock>(*block_);
    EXPECT_EQ(variation(), first) << "a copy of the block plays alike";
    // The seeds differ by just one, so even neighbouring seeds must give different variations.
    block_->seed = 12346;
    EXPECT_NE(variation(), first);
}

}  // namespace
}  // namespace engine_tests
