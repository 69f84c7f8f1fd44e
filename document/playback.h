#pragma once
// The one way playback starts and stops: pattern play and recording from a pattern window,
// the song from a measure, the librarian's audition of a copied pattern, a line's audition.
// The only writer of IsPlaying and SongFollow.

#include <cstdint>

#include "document/document.h"
#include "document/warnings.h"
#include "engine/offline_clock.h"

// Plays `pattern` in a loop (and makes it the current pattern); SongFollow := 0. With `record`
// the notes played on the input are recorded into it as well, which counts as a change of the
// document. True when the engine started.
bool playPattern(Document& d, int pattern, bool record = false);

// Plays the song from song entry `fromEntry` (0-based; below 0 from the first): SongFollow := 1,
// the SongPlayBuffer filled from the SongVector. WarningNoSong for an empty song, nothing
// started; NoWarning otherwise, IsPlaying telling whether the engine started. When the program
// follows the JACK transport and it stands, the transport is located to that measure and started.
Warning playSong(Document& d, int fromEntry);

// While the program follows the JACK transport and nothing plays, the song (from the SongVector
// as it is now) waits on the JACK output for another program to start the transport, so that it
// starts in the cycle the transport rolls; again after a change of the song, its meter, the
// Channel or the devices. True when it waits.
bool armSongForTransport(Document& d);
// The armed song started with the transport: IsPlaying and SongFollow := 1.
void armedSongStarted(Document& d);

// Plays, at the given tempo and meter, the current pattern of the scratch document `sounding`
// (the librarian's copy; it must stay in place while the engine plays); IsPlaying and
// SongFollow := 0 are the session of `d`. True when the engine started.
bool playAudition(Document& d, const Document& sounding, uint16_t tempo, uint16_t division, uint16_t beats);

// Sounds one note of the line's key at `velocity` on the current Channel (nothing while the
// engine plays).
void auditionLine(const Document& d, int line, uint8_t velocity);

// The song from its first entry at the document's tempo, as the engine's offline clock plays it
// (the SongPlayBuffer filled from the SongVector first).
engine::OfflineSong offlineSong(const Document& d);

// What a song's stop does to the JACK transport the program follows: stops it, or leaves it
// rolling for a song that stops only to start again where the transport was located.
enum class TransportOnStop { Stop, KeepRolling };

// Stops whatever plays; IsPlaying := 0.
void stopPlayback(Document& d, TransportOnStop transport = TransportOnStop::Stop);
// The engine has stopped by itself or been stopped (WM_ENGINE_STOPPED): IsPlaying and
// SongFollow := 0. A song's end stops the transport as a stop does.
void playbackStopped(Document& d, TransportOnStop transport = TransportOnStop::Stop);

// Where song entry `entry` begins at the document's tempo and meter, in microseconds.
int64_t measureStartUs(const Document& d, int entry);
// The song entry a position in microseconds falls in, counting from 0 and not bounded by the
// song; a position up to `earlyUs` before a bar line counts as that bar.
int64_t measureAtUs(const Document& d, int64_t positionUs, int64_t earlyUs);
