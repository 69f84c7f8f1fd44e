#pragma once
// How a song export lays the song on the file's ticks: the steps of a measure, the ticks of a
// step, the pattern of each song entry and the key of each line.

#include <algorithm>
#include <cstdint>

#include "document/document.h"
#include "midifile/midi_encoding.h"

// Steps of one measure, never more than a pattern holds.
inline int measureSteps(const Document& d)
{
    return std::clamp(int(d.values.Division) * int(d.values.BeatsPerMeasure), 0, StepsPerLine);
}

// Ticks of one step as a fraction: TimeBase / Division with the remainder dropped, except at
// Division 16 and TimeBase 120, where steps of 7 and 8 ticks in turn make 7.5.
struct StepTicks {
    uint32_t numerator;
    uint32_t denominator;
};

inline StepTicks stepTicks(const Document& d)
{
    if (d.values.Division == 16 && d.session.TimeBase == 120) return {15, 2};
    return {d.values.Division ? uint32_t(d.session.TimeBase) / d.values.Division : 0, 1};
}

inline uint8_t lineKey(const Document& d, int line) { return dataByte(kitKey(d, line) & 0xFF); }

// Pattern index of a song entry, or -1 for an entry that names no pattern.
inline int entryPattern(const Document& d, int entry)
{
    const int number = d.tables.songVector[entry];
    return number >= 1 && number <= MaxPatterns ? number - 1 : -1;
}

// Microseconds per quarter note; the tempo is kept inside what the tempo meta event can carry.
inline uint32_t microsPerQuarter(const Document& d)
{
    return 60000000u / std::clamp<uint32_t>(d.values.Tempo, MinTempo, MaxTempo);
}
