/*
 * Checks that an edit wrote nothing it did not declare. CellFingerprint hashes the notes and the
 * groove bytes of the patterns when the outermost scope opens, and hashes patterns again when that
 * scope is widened or ends; expectDeclaredParts compares the changed part bits with the declared
 * ones. A mismatch goes through stop, which prints what changed and aborts.
 */
#include "document/edit_guard.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Four independent lanes over 8-byte words; fast enough to run on every edit of a test.
uint64_t patternHash(const uint8_t* cells)
{
    uint64_t lanes[4] = {1, 2, 3, 4};
    for (int at = 0; at < PatternBytes; at += 32)
        for (int lane = 0; lane < 4; ++lane) {
            uint64_t word;
            std::memcpy(&word, cells + at + lane * 8, 8);
            lanes[lane] = std::rotl(lanes[lane] ^ word, 27) * 0x9E3779B97F4A7C15ull;
        }
    return lanes[0] ^ std::rotl(lanes[1], 16) ^ std::rotl(lanes[2], 32) ^ std::rotl(lanes[3], 48);
}
// The loop reads 32 bytes a round; with a remainder the last round would read past the pattern's
// bytes.
static_assert(PatternBytes % 32 == 0);

[[noreturn]] void stop(const char* what, int pattern)
{
    // Patterns count from 0 here and from 1 in the message; -1 means the change belongs to no
    // pattern.
    if (pattern >= 0)
        std::fprintf(stderr, "document edit guard: an edit changed %s %d, which it did not declare\n", what,
                     pattern + 1);
    else
        std::fprintf(stderr, "document edit guard: an edit changed %s, which it did not declare\n", what);
    std::fflush(stderr);
    std::abort();
}

uint64_t notesHash(const Document& d, int pattern)
{
    return patternHash(d.tables.patternStore + pattern * PatternBytes);
}

uint64_t grooveHash(const Document& d, int pattern)
{
    const int first = engine::grooveCellIndex(pattern, 0, 0);
    // Without the rotation, equal chance and repeat bytes would cancel out in the XOR and hash to
    // 0.
    return patternHash(d.tables.groove.missingChance + first) ^
           std::rotl(patternHash(d.tables.groove.repeat + first), 1);
}

}  // namespace

void CellFingerprint::take(const Document& d)
{
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        hashes_[size_t(pattern)] = notesHash(d, pattern);
        grooveHashes_[size_t(pattern)] = grooveHash(d, pattern);
    }
}

void CellFingerprint::expectUnchanged(const Document& d, int first, int last, int keptFirst, int keptLast) const
{
    for (int pattern = first; pattern <= last; ++pattern) {
        if (pattern >= keptFirst && pattern <= keptLast) continue;
        if (notesHash(d, pattern) != hashes_[size_t(pattern)]) stop("the cells of pattern", pattern);
        if (grooveHash(d, pattern) != grooveHashes_[size_t(pattern)])
            stop("the groove of the cells of pattern", pattern);
    }
}

void expectDeclaredParts(uint32_t changed, uint32_t declared)
{
    struct Named {
        uint32_t part;
        const char* name;
    };
    static constexpr Named names[] = {
        {TitlesChanged, "the pattern titles"},
        {KitChanged, "the drum kit"},
        {SongChanged, "the song"},
        {TempoChanged, "Tempo"},
        {MeterChanged, "Division or BeatsPerMeasure"},
        {PatternCountChanged, "PatternsInUse or NextPatternNumber"},
        {KitNameChanged, "KitName"},
        {GrooveChanged, "the groove"},
    };
    // CellsChanged is not in the table, because undeclared cells are caught by the fingerprint.
    for (const Named& named : names)
        if ((changed & named.part) && !(declared & named.part)) stop(named.name, -1);
}
