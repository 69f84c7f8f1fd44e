#pragma once
// The groove: how a cell's notes are placed and chosen when it plays. Swing and humanize per
// pattern, mute, solo and a timing offset per line, probability, ratchet and a loop condition per
// cell. Every random choice is a pure function of the block's seed and of (pattern, line, step,
// occurrence), so live play, JACK, rendering and a MIDI export hear the same hits at the same
// times. A block of zeros is no groove: every cell plays once, on the grid, as written.
//
// The caller owns the block and keeps it in place (the engine reads it while it plays); every
// byte is read through a relaxed atomic, as the document writes it.

#include <atomic>
#include <cstdint>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace engine {

constexpr int GroovePatterns = 100;
constexpr int GrooveLines = 25;
constexpr int GrooveColumns = 64;
constexpr int GrooveCells = GroovePatterns * GrooveLines * GrooveColumns;

// Limits of the values, as the user sees them.
constexpr int StraightSwing = 500;  // swing in tenths of a percent: 500 (straight) to 750
constexpr int MaxSwing = 750;
constexpr int MaxHumanizeTimeMs = 20;
constexpr int MaxHumanizeVelocity = 30;
constexpr int MaxLineOffsetMs = 20;  // -20 to +20
constexpr int MaxRatchet = 4;
constexpr int MaxConditionLoops = 8;
// The earliest a hit can fall before its step's grid time: a pushed line, humanized early.
constexpr int MaxGrooveLeadMs = MaxLineOffsetMs + MaxHumanizeTimeMs;

constexpr uint8_t LineMuted = 1;
constexpr uint8_t LineSoloed = 2;

// One pattern's settings; zero everywhere is no groove.
struct PatternGroove {
    uint8_t swingAbove;        // tenths of a percent above 50 %: 0 to 250
    uint8_t humanizeTimeMs;    // a hit moves by up to this many ms either way: 0 to 20
    uint8_t humanizeVelocity;  // a hit's velocity moves by up to this much either way: 0 to 30
    uint8_t reserved;
    int8_t lineOffsetMs[GrooveLines];  // -20 to 20
    uint8_t lineFlags[GrooveLines];    // LineMuted | LineSoloed
    uint8_t padding[2];
};
static_assert(sizeof(PatternGroove) == 56);

// A cell's repeat byte: ratchet - 1 in bits 0-1; a condition "loop A of every B" as B - 1 in bits
// 2-4 and A - 1 in bits 5-7 (B = 1: every loop).
constexpr uint8_t packRepeat(int ratchet, int loop, int everyLoops)
{
    return uint8_t((ratchet - 1) | (everyLoops - 1) << 2 | (loop - 1) << 5);
}
constexpr int ratchetOf(uint8_t repeat) { return (repeat & 3) + 1; }
constexpr int conditionEvery(uint8_t repeat) { return ((repeat >> 2) & 7) + 1; }
constexpr int conditionLoop(uint8_t repeat)
{
    // A loop beyond B (a damaged byte) is taken as B's last loop.
    const int loop = ((repeat >> 5) & 7) + 1;
    return loop < conditionEvery(repeat) ? loop : conditionEvery(repeat);
}

// The groove of all patterns. Cell (p, l, s) is index p * 1600 + l * 64 + s, as in the PatternStore.
struct GrooveBlock {
    PatternGroove patterns[GroovePatterns];
    uint8_t missingChance[GrooveCells];  // 100 - probability in percent: 0 (always) to 99
    uint8_t repeat[GrooveCells];         // packRepeat
    uint32_t seed;
};

constexpr int grooveCellIndex(int pattern, int line, int step)
{
    return pattern * GrooveLines * GrooveColumns + line * GrooveColumns + step;
}

// Where in a step a hit falls, in StepParts of the step: exact for swing in tenths of a percent
// and for ratchets of 1 to 4.
constexpr uint32_t StepParts = 6000;

struct GrooveHit {
    uint32_t stepPart;  // within the step, after its grid time, in StepParts
    int32_t offsetUs;   // then this many microseconds later (earlier when negative)
    uint8_t velocity;   // 1 to 127
};

// A pattern's settings as one step reads them, once for all its lines.
struct PatternGrooveView {
    bool active = false;  // any setting of the pattern differs from none
    bool anySolo = false;
    uint8_t swingAbove = 0;
    uint8_t humanizeTimeMs = 0;
    uint8_t humanizeVelocity = 0;
    int8_t lineOffsetMs[GrooveLines] = {};
    uint8_t lineFlags[GrooveLines] = {};
};

// Reads pattern `pattern`'s settings; none without a block or for a pattern outside it.
PatternGrooveView loadPatternGroove(const GrooveBlock* groove, int pattern);

// Whether a filled cell plays once, on the grid, as written: no block, or no groove of its own
// in a pattern without any. Inline, as the step function asks it of every filled cell.
inline bool playsAsWritten(const GrooveBlock* groove, const PatternGrooveView& view, int cellIndex)
{
    if (!groove) return true;
    if (view.active) return false;
    const auto shared = [](const uint8_t& byte) {
        return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(byte)).load(std::memory_order_relaxed);
    };
    return shared(groove->missingChance[cellIndex]) == 0 && shared(groove->repeat[cellIndex]) == 0;
}

// How far before its step's grid time a hit of the pattern may fall, in microseconds (0 when
// nothing can fall early): a clock runs the step that much ahead.
int32_t grooveLeadUs(const PatternGrooveView& view);

// A filled cell as its step plays it.
struct GrooveCell {
    int pattern;
    int line;
    int step;             // the column played; swing pairs the columns of a beat
    int division;         // steps per beat
    uint32_t occurrence;  // the song measure (song mode) or the loop (pattern mode), from 0
    uint8_t velocity;     // the cell's sounding velocity, 1 to 127
};

// The hits of a filled cell, in time order: none (muted, not chosen, not its loop) up to
// MaxRatchet. With no block every cell gives one hit on the grid at its own velocity.
int grooveHits(const GrooveBlock* groove, const PatternGrooveView& view, const GrooveCell& cell,
               GrooveHit (&hits)[MaxRatchet]);

}  // namespace engine

#pragma GCC visibility pop
