#pragma once
// The notes of a song with groove, as the engine plays them: each filled cell's hits (swing,
// humanize, line offsets, ratchets; mute, solo, probability and loop conditions resolved with the
// song measure as the occurrence) at their own ticks.
//
// A hit falls at its step's time on the file's grid, plus its part of a step, plus its offset
// converted at the song's tempo, rounded to the nearest tick (a half tick down, so that a hit on
// the grid lands where a song without groove puts it). A hit before the song's start is moved to
// tick 0; one at or after the song's end is dropped, since playback stops there. Hits of one key
// at one tick are one note. A note lasts its share of the step (the whole step for a single hit),
// at least a tick, and ends no later than the next note of its key starts and the song ends.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/document.h"

struct SongNoteEvent {
    uint32_t tick;  // from the song's start
    uint8_t line;
    uint8_t key;
    uint8_t velocity;  // 0: the note ends
};

// The note-ons and note-offs of lines first..last over the whole song, in time order; at one tick
// the notes that end come before those that start, each in line order.
std::vector<SongNoteEvent> grooveNoteEvents(const Document& d, int first, int last);

// The notes each line plays over the whole song.
std::array<size_t, LinesPerPattern> grooveNotesPerLine(const Document& d);
