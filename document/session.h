#pragma once
// The session's changes: each sets one value that lives only while the program runs and tells
// the listeners. None is an edit: nothing is undone and Modified stays as it is.

#include <cstdint>
#include <string>

#include "document/document.h"

// Channel := channel (brought into 1..16).
void setChannel(Document& d, int channel);
// Loudness := loudness, the velocity of new notes.
void setLoudness(Document& d, int loudness);
// TimeBase := timeBase when it is one of TimeBaseValues.
void setTimeBase(Document& d, int timeBase);
// CurrentPattern := pattern (0..99), the engine's shared value.
void setCurrentPattern(Document& d, int32_t pattern);
// OpenPatternWindows := count of open pattern windows.
void setOpenPatternWindows(Document& d, int count);
// DocumentPath := path and DocumentName := its file name: the work file the document is now.
void setDocumentPath(Document& d, const std::string& path);
// UnknownKeyFlag := flag (set when a recorded key had no line, cleared by its warning).
void setUnknownKeyFlag(Document& d, bool flag);
// IsPlaying and SongFollow, as playback sets them.
void setPlaying(Document& d, bool playing, bool songFollow);
