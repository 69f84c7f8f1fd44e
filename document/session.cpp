/*
 * Sets the session's values one at a time and tells the document's listeners. A setter first
 * compares, and a value that is already there causes no notification. Otherwise it stores before
 * it notifies, so a listener that reads the document finds the new value.
 */
#include "document/session.h"

#include <algorithm>

namespace {

// Value is deduced from the field and the argument alike, so both need the same type; hence the
// int32_t conversions in the callers.
template <typename Value>
void change(Document& d, Value& field, Value value, uint32_t part)
{
    if (field == value) return;
    field = value;
    DocumentChange told;
    told.parts = part;
    d.listeners.notify(told);
}

}  // namespace

// The clamped value is compared: 20 while Channel is 16 notifies nobody.
void setChannel(Document& d, int channel) { change(d, d.session.Channel, std::clamp(channel, 1, 16), ChannelChanged); }

void setLoudness(Document& d, int loudness) { change(d, d.session.Loudness, int32_t(loudness), LoudnessChanged); }

void setTimeBase(Document& d, int timeBase)
{
    if (isValidTimeBase(timeBase)) change(d, d.session.TimeBase, int32_t(timeBase), TimeBaseChanged);
}

void setCurrentPattern(Document& d, int32_t pattern)
{
    // A number out of range is ignored here, not clamped.
    if (pattern < 0 || pattern >= MaxPatterns || currentPattern(d) == pattern) return;
    storeCurrentPattern(d, pattern);
    DocumentChange told;
    told.parts = CurrentPatternChanged;
    d.listeners.notify(told);
}

void setOpenPatternWindows(Document& d, int count)
{
    change(d, d.session.OpenPatternWindows, int32_t(std::clamp(count, 0, MaxPatterns)), PatternWindowsChanged);
}

void setDocumentPath(Document& d, const std::string& path)
{
    if (d.session.DocumentPath == path) return;
    d.session.DocumentPath = path;
    // Name and path both change before the one notification, so no listener sees them disagree.
    setFixedText(d.session.DocumentName, DocumentNameSize, FileNamePart(path));
    DocumentChange told;
    told.parts = DocumentPathChanged;
    d.listeners.notify(told);
}

void setUnknownKeyFlag(Document& d, bool flag) { change(d, d.session.UnknownKeyFlag, flag, UnknownKeyChanged); }

void setPlaying(Document& d, bool playing, bool songFollow)
{
    if (d.session.IsPlaying == playing && d.session.SongFollow == songFollow) return;
    d.session.IsPlaying = playing;
    d.session.SongFollow = songFollow;
    DocumentChange told;
    told.parts = PlayingChanged;
    d.listeners.notify(told);
}
