/*
 * Starts and stops the engine and keeps IsPlaying and SongFollow in step with it. playPattern,
 * playSong and playAudition set SongFollow first and then go through start, which gives the engine
 * pointers into the sounding document's tables and sets IsPlaying on success. A stop comes in two
 * halves: stopPlayback halts the engine, playbackStopped records that it has halted, and both stop
 * the followed transport only for a song. measureStartUs and measureAtUs convert between song
 * entries and microseconds.
 */
#include "document/playback.h"

#include <algorithm>

#include "document/document_edit.h"
#include "document/session.h"
#include "document/song_operations.h"
#include "engine/note_rules.h"
#include "engine/pelosyn.h"
#include "engine/transport_follow.h"

namespace {

// Plays the tables of `sounding`; the session of `d` tells what plays.
bool start(Document& d, const Document& sounding, uint32_t mode, uint16_t division, uint16_t beats, int songStart)
{
    // rvPlayBack takes no groove argument, so it is handed over separately and beforehand.
    rvSetGroove(&sounding.tables.groove);
    const int started = rvPlayBack(sounding.tables.patternStore, &sounding.tables.drumKit, division, mode,
                                   &sounding.session.CurrentPattern, uint32_t(sounding.session.Channel), beats,
                                   sounding.session.stepTable, sounding.session.songPlayBuffer, songStart);
    if (started != 1) {
        // A refused start withdrew the song that waited for the transport: it waits again.
        armSongForTransport(d);
        return false;
    }
    setPlaying(d, true, d.session.SongFollow);
    return true;
}

}  // namespace

bool playPattern(Document& d, int pattern, bool record)
{
    setCurrentPattern(d, pattern);
    if (record) markDocumentModified(d);
    setPlaying(d, d.session.IsPlaying, false);
    return start(d, d, record ? PLAY_RECORD : PLAY_PATTERN, d.values.Division, d.values.BeatsPerMeasure, 0);
}

Warning playSong(Document& d, int fromEntry)
{
    if (d.tables.songVector[0] == 0) return WarningNoSong;
    setPlaying(d, d.session.IsPlaying, true);
    fillSongPlayBuffer(d);
    const int entry = std::max(fromEntry, 0);
    const bool started = start(d, d, PLAY_SONG, d.values.Division, d.values.BeatsPerMeasure, entry);
    // A transport that rolls already is where this start came from, or another program's to lead.
    if (started && engine::followingTransport() && !engine::transportRolling())
        engine::startTransport(measureStartUs(d, entry), d.values.Tempo, d.values.BeatsPerMeasure);
    return NoWarning;
}

bool armSongForTransport(Document& d)
{
    if (d.session.IsPlaying) return false;
    // Disarmed before the checks, so a waiting song is withdrawn even if the song is now empty or
    // the transport is no longer followed.
    engine::disarmSong();
    if (!engine::followingTransport() || d.tables.songVector[0] == 0) return false;
    fillSongPlayBuffer(d);
    return engine::armSong(d.tables.patternStore, &d.tables.drumKit, d.values.Division, &d.session.CurrentPattern,
                           uint32_t(d.session.Channel), d.values.BeatsPerMeasure, d.session.stepTable,
                           d.session.songPlayBuffer);
}

void armedSongStarted(Document& d) { setPlaying(d, true, true); }

bool playAudition(Document& d, const Document& sounding, uint16_t tempo, uint16_t division, uint16_t beats)
{
    setPlaying(d, d.session.IsPlaying, false);
    // The tempo is not among start's arguments, so the audition's has to be set here.
    rvSetTiming(tempo, division);
    return start(d, sounding, PLAY_PATTERN, division, beats, 0);
}

void auditionLine(const Document& d, int line, uint8_t velocity)
{
    if (line < 0 || line >= LinesPerPattern) return;
    // 0x90 is MIDI note-on for channel 1 and Channel counts from 1, so channel 10 gives 0x99.
    rvSendMidiEvent(0x90u + uint32_t(d.session.Channel - 1), engine::soundingKey(kitKey(d, line)), velocity);
}

engine::OfflineSong offlineSong(const Document& d)
{
    return {d.tables.patternStore,
            &d.tables.drumKit,
            d.values.Division,
            d.values.BeatsPerMeasure,
            uint32_t(d.session.Channel),
            d.session.stepTable,
            d.session.songPlayBuffer,
            0,
            d.values.Tempo,
            &d.tables.groove};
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
    // SongFollow is kept and only IsPlaying falls; a playbackStopped that follows skips the
    // transport and clears SongFollow.
    setPlaying(d, false, d.session.SongFollow);
}

void playbackStopped(Document& d, TransportOnStop transport)
{
    // A song that ended by itself; after a stop the transport has been stopped already.
    if (d.session.IsPlaying) stopSongTransport(d, transport);
    setPlaying(d, false, false);
}

namespace {
constexpr int64_t MicrosecondsPerMinute = 60000000;
}

int64_t measureStartUs(const Document& d, int entry)
{
    if (d.values.Tempo == 0) return 0;
    // The 64-bit entry comes first so that the whole product is 64 bits wide. Entry 2 with 4 beats
    // at tempo 120 gives 480000000 / 120 = 4000000.
    return int64_t(entry) * d.values.BeatsPerMeasure * MicrosecondsPerMinute / d.values.Tempo;
}

int64_t measureAtUs(const Document& d, int64_t positionUs, int64_t earlyUs)
{
    if (d.values.Tempo == 0 || d.values.BeatsPerMeasure == 0) return 0;
    // measureStartUs drops the remainder, so its result can fall just short of the bar: entry 1
    // with 4 beats at tempo 70 is 3428571, which maps back to 0 when earlyUs is 0 and to 1 when
    // earlyUs is 1.
    return (std::max<int64_t>(positionUs, 0) + earlyUs) * d.values.Tempo /
           (int64_t(d.values.BeatsPerMeasure) * MicrosecondsPerMinute);
}
