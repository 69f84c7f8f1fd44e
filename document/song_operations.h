#pragma once
// Building the song: adding, inserting and deleting measures of the SongVector, and filling the
// SongPlayBuffer the engine plays from. Each edit returns the song-list entry to select next,
// or -1 when it changed nothing.

#include "document/document.h"
#include "document/warnings.h"

// An added or inserted measure: the entry to select, or -1 with the warning (or none) that
// refused it.
struct SongEdit {
    int entry;
    Warning warning;
};

// Index of the last filled entry, -1 for an empty song.
int lastMeasure(const Document& d);

// Appends a measure of pattern `patternNumber` (1..100). WarningSongFull when the song is full.
SongEdit songAddMeasure(Document& d, int patternNumber);

// Puts a measure of `patternNumber` after entry `selected` (-1: at the front); later entries
// move up. WarningSongFull when the song is full.
SongEdit songInsertMeasure(Document& d, int selected, int patternNumber);

// Removes entry `selected`; later entries move down and the last becomes 0. Returns `selected`,
// the entry that now follows the removed one.
int songDeleteMeasure(Document& d, int selected);

// Byte i := SongVector entry i - 1 (so each 0 becomes 0xFF), byte 300 := 0xFF.
void fillSongPlayBuffer(Document& d);
