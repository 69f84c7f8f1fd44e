#include "document/playback.h"

#include <algorithm>

#include "document/document_edit.h"
#include "document/song_operations.h"
#include "engine/note_rules.h"
#include "engine/pelosyn.h"
#include "engine/transport_follow.h"

namespace {

bool start(Document& d, uint32_t mode, const int32_t* patternIndex, uint16_t division, uint16_t beats, int songStart)
{
    const int started =
        rvPlayBack(d.tables.patternStore, &d.tables.drumKit, division, mode, patternIndex, uint32_t(d.state.Channel),
                   beats, d.tables.stepTable, d.tables.songPlayBuffer, songStart);
    if (started == 1) d.state.IsPlaying = true;
    return started == 1;
}

}  // namespace

bool playPattern(Document& d, int pattern, bool record)
{
    setCurrentPattern(d, pattern);
    if (record) markDocumentModified(d);
    d.state.SongFollow = false;
    return start(d, record ? PLAY_RECORD : PLAY_PATTERN, &d.state.CurrentPattern, d.state.Division,
                 d.state.BeatsPerMeasure, 0);
}

Warning playSong(Document& d, int fromEntry)
{
    if (d.tables.songVector[0] == 0) return WarningNoSong;
    d.state.SongFollow = true;
    fillSongPlayBuffer(d);
    const int entry = std::max(fromEntry, 0);
    const bool started = start(d, PLAY_SONG, &d.state.CurrentPattern, d.state.Division, d.state.BeatsPerMeasure, entry);
    // A transport that rolls already is where this start came from, or another program's to lead.
    if (started && engine::followingTransport() && !engine::transportRolling())
        engine::startTransport(measureStartUs(d, entry), d.state.Tempo, d.state.BeatsPerMeasure);
    return NoWarning;
}

bool playAudition(Document& d, const int32_t* slot, uint16_t tempo, uint16_t division, uint16_t beats)
{
    d.state.SongFollow = false;
    rvSetTiming(tempo, division);
    return start(d, PLAY_PATTERN, slot, division, beats, 0);
}

void auditionLine(const Document& d, int line, uint8_t velocity)
{
    if (line < 0 || line >= LinesPerPattern) return;
    rvSendMidiEvent(0x90u + uint32_t(d.state.Channel - 1), engine::soundingKey(kitKey(d, line)), velocity);
}

namespace {

void stopSongTransport(const Document& d, TransportOnStop transport)
{
    if (d.state.SongFollow && transport == TransportOnStop::Stop) engine::stopTransport();
}

}  // namespace

void stopPlayback(Document& d, TransportOnStop transport)
{
    rvStopPlay();
    stopSongTransport(d, transport);
    d.state.IsPlaying = false;
}

void playbackStopped(Document& d, TransportOnStop transport)
{
    // A song that ended by itself; after a stop the transport has been stopped already.
    if (d.state.IsPlaying) stopSongTransport(d, transport);
    d.state.SongFollow = false;
    d.state.IsPlaying = false;
}

namespace {
constexpr int64_t MicrosecondsPerMinute = 60000000;
}

int64_t measureStartUs(const Document& d, int entry)
{
    if (d.state.Tempo == 0) return 0;
    return int64_t(entry) * d.state.BeatsPerMeasure * MicrosecondsPerMinute / d.state.Tempo;
}

int64_t measureAtUs(const Document& d, int64_t positionUs, int64_t earlyUs)
{
    if (d.state.Tempo == 0 || d.state.BeatsPerMeasure == 0) return 0;
    return (std::max<int64_t>(positionUs, 0) + earlyUs) * d.state.Tempo /
           (int64_t(d.state.BeatsPerMeasure) * MicrosecondsPerMinute);
}
