#pragma once
// The song following the JACK transport: the frame hands it each WM_ENGINE_TRANSPORT and each
// WM_ENGINE_STOPPED. The transport starting plays the song from the transport's measure, its
// stopping stops the song, and a locate while the song plays stops it and, once the engine has
// stopped, plays it again from the new measure (unless the engine follows the transport's frames
// itself: it has gone there already). A pattern that plays or records is left alone. Once the
// song has stopped it waits armed for the transport's next start (armSongForTransport), which
// JACK's own cycle then carries out: the start only shows here that it plays.
// Events are weighed against the transport as it is now, so one that the program's own Play or
// Stop has overtaken changes nothing.

#include <cstdint>

#include "document/document.h"
#include "document/playback.h"
#include "platform/devices/jack_transport.h"

// The song entry of a transport position: the bar a timebase master published (1-based), else
// the position at the document's tempo and meter; beyond the song its last measure, -1 for an
// empty song.
int transportEntry(const Document& d, int32_t bar, int64_t positionUs);

class TransportFollower {
public:
    // The entry the song started from (or went to at a locate), or -1.
    int transportMoved(Document& d, platform::TransportChange change, int32_t bar, int64_t positionUs);
    // The engine has stopped (the playback module hears of it here): the entry the song starts
    // again from after a locate, or -1.
    int playbackStopped(Document& d);

private:
    // Stops the song; until the engine's stop arrives, a start or locate only notes its entry.
    void stopSong(Document& d, TransportOnStop transport);

    bool awaitingStop_ = false;
    // The entry to play from once the engine has stopped; -1: none.
    int relocateTo_ = -1;
};
