#include "document/transport_follower.h"

#include <algorithm>
#include <utility>

#include "document/playback.h"
#include "document/song_operations.h"
#include "engine/transport_follow.h"

namespace {

// Half a millisecond before a bar line counts as that bar: a position rounded to the
// microsecond never falls into the measure before.
constexpr int64_t BarLineToleranceUs = 500;

// Plays the song from `entry` for a transport that rolls; the entry, or -1 when nothing started.
int playFrom(Document& d, int entry)
{
    if (entry < 0 || playSong(d, entry) != NoWarning || !d.session.IsPlaying) return -1;
    return entry;
}

}  // namespace

int transportEntry(const Document& d, int32_t bar, int64_t positionUs)
{
    const int last = lastMeasure(d);
    if (last < 0) return -1;
    const int64_t measure = bar > 0 ? bar - 1 : measureAtUs(d, positionUs, BarLineToleranceUs);
    return int(std::min<int64_t>(measure, last));
}

int TransportFollower::transportMoved(Document& d, platform::TransportChange change, int32_t bar, int64_t positionUs)
{
    // The engine follows a master's tempo by itself; the control bar shows it.
    if (change == platform::TransportChange::Tempo) return -1;
    const bool rolling = engine::transportRolling();
    if (change == platform::TransportChange::Stopped) {
        if (rolling) return -1;
        relocateTo_ = -1;
        if (d.session.IsPlaying && d.session.SongFollow) stopSong(d, TransportOnStop::Stop);
        return -1;
    }
    if (!rolling) return -1;
    const int entry = transportEntry(d, bar, positionUs);
    if (awaitingStop_) {
        // The latest position wins once the engine has stopped.
        relocateTo_ = entry;
        return -1;
    }
    if (!d.session.IsPlaying) {
        // The cycle that rolled started the armed song already.
        if (engine::armedSong() == engine::ArmedSong::Playing) {
            armedSongStarted(d);
            return entry;
        }
        return playFrom(d, entry);
    }
    // Our own start, or a pattern playing: nothing to follow.
    if (change != platform::TransportChange::Located || !d.session.SongFollow || entry < 0) return -1;
    // The engine has gone there already.
    if (engine::songFollowsTransportFrames()) return entry;
    relocateTo_ = entry;
    stopSong(d, TransportOnStop::KeepRolling);
    return -1;
}

int TransportFollower::playbackStopped(Document& d)
{
    awaitingStop_ = false;
    const int entry = std::exchange(relocateTo_, -1);
    ::playbackStopped(d, entry >= 0 ? TransportOnStop::KeepRolling : TransportOnStop::Stop);
    if (entry >= 0 && engine::transportRolling()) return playFrom(d, entry);
    // Ready for the transport's next start.
    armSongForTransport(d);
    return -1;
}

void TransportFollower::stopSong(Document& d, TransportOnStop transport)
{
    awaitingStop_ = true;
    stopPlayback(d, transport);
}
