#pragma once
// The song as Standard MIDI data: format 0 (one track, for a file or the clipboard) and
// format 1 (a conductor track and one track per instrument line that plays). Each song entry is
// one measure; each filled cell a note-on of one step, ended by a note-on of velocity 0. A
// document with groove is written as it plays: each hit at its own tick (groove_notes.h), and a
// line gets a track only when some hit of it sounds. Nothing of the document is changed.

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/file_io.h"
#include "document/warnings.h"

// The lines (0..24) that have a note in some measure of the song: the format 1 note tracks.
int CountSongTracks(const Document& d);

// The complete format 0 stream of the song, as a file and the clipboard hold it.
std::vector<uint8_t> songFormat0Bytes(const Document& d);

// Write the song to `path`, replacing a file there only once every byte is written. Give
// NoWarning on success; warning 6 (empty song, no file) or warning 1 (file not written). With
// StreamUse::Accept, "-" writes to stdout.
WarningReport WriteSongFormat0(const Document& d, const std::string& path, StreamUse streams = StreamUse::Refuse);
WarningReport WriteSongFormat1(const Document& d, const std::string& path, StreamUse streams = StreamUse::Refuse);
