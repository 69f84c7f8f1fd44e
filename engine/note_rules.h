#pragma once
// What a step sends of the caller's blocks: the same rules for live play, JACK, rendering and a
// line's audition.

#include <algorithm>
#include <cstdint>

namespace engine {

// Patterns in the store; a song entry names one of them.
constexpr int StorePatterns = 100;

// The key a line sounds: the low byte of its key, and 127 for a low byte above, as the kit's
// key field keeps it (a data byte never has its high bit set).
inline uint8_t soundingKey(uint16_t key) { return uint8_t(std::min(key & 0xFF, 127)); }
// The velocity a cell sounds, likewise.
inline uint8_t soundingVelocity(uint8_t cell) { return std::min<uint8_t>(cell, 127); }
// Whether a SongPlayBuffer byte names a pattern: any other byte ends the song.
inline bool playsPattern(int8_t entry) { return entry >= 0 && entry < StorePatterns; }

}  // namespace engine
