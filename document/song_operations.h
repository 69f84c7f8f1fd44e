#pragma once
// Building the song: adding, inserting and deleting measures of the SongVector, and filling the
// SongPlayBuffer the engine plays from. Each edit returns the song-list entry to select next,
// or -1 when it changed nothing.

#include "document/document.h"

// Index of the last filled entry, -1 for an empty song.
int lastMeasure(const Document& d);

// Appends a measure of pattern `patternNumber` (1..100). Warning 19 when the song is full.
int songAddMeasure(Document& d, int patternNumber);

// Puts a measure of `patternNumber` after entry `selected` (-1: at the front); later entries
// move up. Warning 19 when the song is full.
int songInsertMeasure(Document& d, int selected, int patternNumber);

// Removes entry `selected`; later entries move down and the last becomes 0. Returns `selected`,
// the entry that now follows the removed one.
int songDeleteMeasure(Document& d, int selected);

// Byte i := SongVector entry i - 1 (so each 0 becomes 0xFF), byte 300 := 0xFF.
void fillSongPlayBuffer(Document& d);
