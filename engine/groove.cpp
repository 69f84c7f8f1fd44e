#include "engine/groove.h"

#include <algorithm>

#include "engine/engine_state.h"

namespace engine {

namespace {

// What each random draw of a hit decides: a cell draws each of them once per occurrence.
enum class Draw : uint64_t { Chance = 1, Time = 2, Velocity = 3 };

// A well-mixed 64-bit value of the seed, the cell, its occurrence and the draw (splitmix64's
// finaliser over the packed key): the same inputs give the same value on every machine.
uint64_t drawValue(uint32_t seed, const GrooveCell& cell, Draw draw)
{
    uint64_t x = uint64_t(seed) << 32 ^ uint64_t(cell.occurrence);
    x ^= (uint64_t(cell.pattern & 0xFF) << 16 | uint64_t(cell.line & 0xFF) << 8 | uint64_t(cell.step & 0xFF)) *
         0x9E3779B97F4A7C15ull;
    x += uint64_t(draw) * 0xD1B54A32D192ED03ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A value from -spread to +spread, evenly.
int32_t spreadOf(uint64_t value, int32_t spread) { return int32_t(value % uint64_t(2 * spread + 1)) - spread; }

}  // namespace

PatternGrooveView loadPatternGroove(const GrooveBlock* groove, int pattern)
{
    PatternGrooveView view;
    if (!groove || pattern < 0 || pattern >= GroovePatterns) return view;
    const PatternGroove& settings = groove->patterns[pattern];
    view.swingAbove = std::min<uint8_t>(loadShared(&settings.swingAbove), MaxSwing - StraightSwing);
    view.humanizeTimeMs = std::min<uint8_t>(loadShared(&settings.humanizeTimeMs), MaxHumanizeTimeMs);
    view.humanizeVelocity = std::min<uint8_t>(loadShared(&settings.humanizeVelocity), MaxHumanizeVelocity);
    bool any = view.swingAbove != 0 || view.humanizeTimeMs != 0 || view.humanizeVelocity != 0;
    for (int line = 0; line < GrooveLines; ++line) {
        view.lineOffsetMs[line] =
            int8_t(std::clamp<int>(loadShared(&settings.lineOffsetMs[line]), -MaxLineOffsetMs, MaxLineOffsetMs));
        view.lineFlags[line] = loadShared(&settings.lineFlags[line]) & (LineMuted | LineSoloed);
        view.anySolo = view.anySolo || (view.lineFlags[line] & LineSoloed) != 0;
        any = any || view.lineOffsetMs[line] != 0 || view.lineFlags[line] != 0;
    }
    view.active = any;
    return view;
}

int32_t grooveLeadUs(const PatternGrooveView& view)
{
    if (!view.active) return 0;
    int earliestOffset = 0;
    for (int line = 0; line < GrooveLines; ++line)
        earliestOffset = std::min<int>(earliestOffset, view.lineOffsetMs[line]);
    return (view.humanizeTimeMs - earliestOffset) * 1000;
}

int grooveHits(const GrooveBlock* groove, const PatternGrooveView& view, const GrooveCell& cell,
               GrooveHit (&hits)[MaxRatchet])
{
    const bool inBlock = groove && cell.pattern >= 0 && cell.pattern < GroovePatterns && cell.line >= 0 &&
                         cell.line < GrooveLines && cell.step >= 0 && cell.step < GrooveColumns;
    if (!inBlock) {
        hits[0] = {0, 0, cell.velocity};
        return 1;
    }
    const int index = grooveCellIndex(cell.pattern, cell.line, cell.step);
    if (playsAsWritten(groove, view, index)) {
        hits[0] = {0, 0, cell.velocity};
        return 1;
    }
    const uint8_t missing = std::min<uint8_t>(loadShared(&groove->missingChance[index]), 99);
    const uint8_t repeat = loadShared(&groove->repeat[index]);

    const uint8_t flags = view.lineFlags[cell.line];
    if ((flags & LineMuted) != 0 || (view.anySolo && (flags & LineSoloed) == 0)) return 0;
    const int every = conditionEvery(repeat);
    if (int(cell.occurrence % uint32_t(every)) != conditionLoop(repeat) - 1) return 0;
    const uint32_t seed = loadShared(&groove->seed);
    if (missing != 0 && int(drawValue(seed, cell, Draw::Chance) % 100) < missing) return 0;

    int32_t offsetUs = view.lineOffsetMs[cell.line] * 1000;
    if (view.humanizeTimeMs != 0) offsetUs += spreadOf(drawValue(seed, cell, Draw::Time), view.humanizeTimeMs * 1000);
    int velocity = cell.velocity;
    if (view.humanizeVelocity != 0)
        velocity =
            std::clamp(velocity + spreadOf(drawValue(seed, cell, Draw::Velocity), view.humanizeVelocity), 1, 127);
    // The second step of each pair in a beat is late by (swing - 50) / 50 of a step; with an odd
    // division the beat's last step has no partner and stays on the grid.
    const bool swung = cell.division > 0 && (cell.step % cell.division) % 2 == 1;
    const uint32_t swing = swung ? uint32_t(view.swingAbove) * StepParts / StraightSwing : 0;

    // Ratchet hits share what is left of the step after its swing, so they stay inside it.
    const int count = ratchetOf(repeat);
    for (int hit = 0; hit < count; ++hit)
        hits[hit] = {swing + uint32_t(hit) * (StepParts - swing) / uint32_t(count), offsetUs, uint8_t(velocity)};
    return count;
}

}  // namespace engine
