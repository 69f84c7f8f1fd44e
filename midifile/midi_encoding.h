#pragma once
// The byte encodings of every MIDI file the program writes: variable-length quantities and
// big-endian fields, appended to a growing byte buffer.

#include <cstdint>
#include <vector>

// Appends the VLQ of `value` (7-bit groups, most significant first, bit 7 on all but the last).
inline void appendVarLen(std::vector<uint8_t>& out, uint32_t value)
{
    if (value < 0x80) {  // most deltas: one byte
        out.push_back(uint8_t(value));
        return;
    }
    uint8_t groups[5];
    int count = 0;
    groups[count++] = uint8_t(value & 0x7F);
    while ((value >>= 7) > 0) groups[count++] = uint8_t((value & 0x7F) | 0x80);
    while (count > 0) out.push_back(groups[--count]);
}

inline void appendBe16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

inline void appendBe32(std::vector<uint8_t>& out, uint32_t value)
{
    appendBe16(out, value >> 16);
    appendBe16(out, value & 0xFFFF);
}

// Overwrites the 32-bit big-endian field at `at`; the buffer already holds it.
inline void patchBe32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}

// A key or velocity as a data byte: anything above 127 would be read as a status byte.
inline uint8_t dataByte(unsigned value) { return value > 127 ? uint8_t(127) : uint8_t(value); }
