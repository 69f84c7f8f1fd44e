#include "document/playback.h"

#include <algorithm>

#include "document/document_edit.h"
#include "document/song_operations.h"
#include "engine/pelosyn.h"
#include "engine/transport_follow.h"

namespace {

bool start(Document& d, uint32_t mode, const int32_t* patternIndex, uint16_t division, uint16_t beats, int songStart)
{
    const int started =
        rvPlayBack(d.tables.patternStore, &d.tables.drumKit, division, mode, patternIndex, uint32_t(d.session.Channel),
                   beats, d.session.stepTable, d.session.songPlayBuffer, songStart);
    if (started == 1) d.session.IsPlaying = true;
    return started == 1;
}

}  // namespace

bool playPattern(Document& d, int pattern, bool record)
{
    setCurrentPattern(d, pattern);
    if (record) markDocumentModified(d);
    d.session.SongFollow = false;
    return start(d, record ? PLAY_RECORD : PLAY_PATTERN, &d.session.CurrentPattern, d.values.Division,
                 d.values.BeatsPerMeasure, 0);
}

Warning playSong(Document& d, int fromEntry)
{
    if (d.tables.songVector[0] == 0) return WarningNoSong;
    d.session.SongFollow = true;
    fillSongPlayBuffer(d);
    const int entry = std::max(fromEntry, 0);
    const bool started =
        start(d, PLAY_SONG, &d.session.CurrentPattern, d.values.Division, d.values.BeatsPerMeasure, entry);
    // A transport that rolls already is where this start came from, or another program's to lead.
    if (started && engine::followingTransport() && !engine::transportRolling())
        engine::startTransport(measureStartUs(d, entry), d.values.Tempo, d.values.BeatsPerMeasure);
    return NoWarning;
}

bool playAudition(Document& d, const int32_t* slot, uint16_t tempo, uint16_t division, uint16_t beats)
{
    d.session.SongFollow = false;
    rvSetTiming(tempo, division);
    return start(d, PLAY_PATTERN, slot, division, beats, 0);
}

void auditionLine(const Document& d, int line, uint8_t velocity)
{
    if (line < 0 || line >= LinesPerPattern) return;
    rvSendMidiEvent(0x90u + uint32_t(d.session.Channel - 1), kitKey(d, line) & 0xFFu, velocity);
}

namespace {

void stopSongTransport(const Document& d, TransportOnStop transport)
{
    if (d.session.SongFollow && transport == TransportOnStop::Stop) engine::stopTransport();
}

}  // namespace

void stopPlayback(Document& d, TransportOnStop transport)
{
    rvStopPlay();
    stopSongTransport(d, transport);
    d.session.IsPlaying = false;
}

void playbackStopped(Document& d, TransportOnStop transport)
{
    // A song that ended by itself; after a stop the transport has been stopped already.
    if (d.session.IsPlaying) stopSongTransport(d, transport);
    d.session.SongFollow = false;
    d.session.IsPlaying = false;
}

namespace {
constexpr int64_t MicrosecondsPerMinute = 60000000;
}

int64_t measureStartUs(const Document& d, int entry)
{
    if (d.values.Tempo == 0) return 0;
    return int64_t(entry) * d.values.BeatsPerMeasure * MicrosecondsPerMinute / d.values.Tempo;
}

int64_t measureAtUs(const Document& d, int64_t positionUs, int64_t earlyUs)
{
    if (d.values.Tempo == 0 || d.values.BeatsPerMeasure == 0) return 0;
    return (std::max<int64_t>(positionUs, 0) + earlyUs) * d.values.Tempo /
           (int64_t(d.values.BeatsPerMeasure) * MicrosecondsPerMinute);
}
