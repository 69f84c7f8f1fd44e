// The JACK transport on the session's client. Each process cycle reads the transport once and
// compares it with the cycle before: rolling where it did not is a start, standing where it
// rolled a stop, and a position that moved by other than the frames that went by a locate. The
// program's starts and stops count at once for `rolling`, so an event that was posted before
// the program asked for the opposite is recognised as stale.

#include "platform/devices/jack_transport.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

#include "platform/jack_transport_hooks.h"
#include "platform/midi_backend.h"

namespace platform::midi {
namespace {

constexpr uint32_t TicksPerBeat = 1920;
constexpr float QuarterNote = 4;

// A request is its kind in the low bits and a count above them, so that the process thread
// tells a new request from the one it has been waiting on.
enum Request : int { NoRequest, StartRequest, StopRequest, RequestKinds = 3 };
constexpr int RequestCountStep = 4;
// Slow clients may hold a start for seconds; a request the transport never shows after this
// long was overruled by another client and counts no more.
constexpr uint64_t RequestPatienceSeconds = 5;

std::atomic<jack_client_t*> liveClient{nullptr};
std::atomic<TransportListener> listener{nullptr};
std::atomic<int> request{NoRequest};
int requestsMade = 0;  // UI thread only
std::atomic<bool> observedRolling{false};
// The frame of the program's own locate until the transport shows it, else -1. The server may
// carry out the start a cycle before the locate, which then looks like a locate while rolling.
std::atomic<int64_t> ownLocate{-1};
std::atomic<uint32_t> timebaseBeatsPerMinute{0};
// Our own callback publishes the bars: they are not another program's to follow.
std::atomic<bool> publishing{false};
std::atomic<uint32_t> timebaseBeatsPerBar{0};

// The transport as the cycle before saw it: the process thread's own.
struct SeenTransport {
    jack_client_t* client = nullptr;
    bool rolling = false;
    // Rolling, or starting again after a locate while rolling.
    bool moving = false;
    jack_nframes_t frame = 0;
    jack_nframes_t cycleStart = 0;
    int request = NoRequest;
    jack_nframes_t requestSeenAt = 0;
    uint32_t masterBeatsPerMinute = 0;
};
SeenTransport seen;

int64_t microsecondsOf(const jack_position_t& position)
{
    if (position.frame_rate == 0) return 0;
    return int64_t{position.frame} * 1000000 / position.frame_rate;
}

// A cycle's changes (a tempo and one move at most) are told once its output is written, so a
// listener hears of a start only after the cycle has acted on it. The process thread's own.
std::array<TransportEvent, 2> untold{};
size_t untoldCount = 0;

void tell(TransportChange change, const jack_position_t& position, uint32_t masterBeatsPerMinute)
{
    const int32_t bar = (position.valid & JackPositionBBT) != 0 ? position.bar : 0;
    if (untoldCount < untold.size())
        untold[untoldCount++] = TransportEvent{change, microsecondsOf(position), bar, masterBeatsPerMinute};
}

// Where the published bars stand: the process thread's own. The ticks count from the anchor at
// its tempo; a tempo change moves the anchor to where the transport is, so the bars bend there
// instead of jumping, and a locate counts again from the start at the tempo of the moment.
struct TimebaseAnchor {
    uint64_t frame = 0;
    uint64_t ticks = 0;
    uint64_t beatsPerMinute = 0;
};
TimebaseAnchor anchor;

uint64_t ticksAt(const TimebaseAnchor& from, uint64_t frame, uint64_t rate)
{
    return from.ticks + (frame - from.frame) * from.beatsPerMinute * TicksPerBeat / (rate * 60);
}

// Bar, beat and tick of the frame at the meter the program plays, 1920 ticks to the beat. The
// rate is the client's: the position of a cycle that is still starting carries no valid one.
void publishBarBeatTick(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int newPosition,
                        void* client)
{
    const uint64_t perMinute = timebaseBeatsPerMinute.load(std::memory_order_relaxed);
    const uint64_t perBar = timebaseBeatsPerBar.load(std::memory_order_relaxed);
    const uint64_t rate = jack_get_sample_rate(static_cast<jack_client_t*>(client));
    if (perMinute == 0 || perBar == 0 || rate == 0) return;
    const uint64_t frame = position->frame;
    if (newPosition != 0 || frame < anchor.frame) {
        anchor = TimebaseAnchor{0, 0, perMinute};
    } else if (perMinute != anchor.beatsPerMinute) {
        anchor = TimebaseAnchor{frame, ticksAt(anchor, frame, rate), perMinute};
    }
    const uint64_t ticks = ticksAt(anchor, frame, rate);
    const uint64_t beats = ticks / TicksPerBeat;
    position->valid = static_cast<jack_position_bits_t>(position->valid | JackPositionBBT);
    position->bar = static_cast<int32_t>(beats / perBar + 1);
    position->beat = static_cast<int32_t>(beats % perBar + 1);
    position->tick = static_cast<int32_t>(ticks % TicksPerBeat);
    position->bar_start_tick = double((beats / perBar) * perBar * TicksPerBeat);
    position->beats_per_bar = float(perBar);
    position->beat_type = QuarterNote;
    position->ticks_per_beat = TicksPerBeat;
    position->beats_per_minute = double(perMinute);
}

void retime(const TransportTimebase& timebase)
{
    timebaseBeatsPerMinute.store(timebase.beatsPerMinute, std::memory_order_relaxed);
    timebaseBeatsPerBar.store(timebase.beatsPerBar, std::memory_order_relaxed);
}

void ask(Request kind)
{
    requestsMade = (requestsMade + 1) % (std::numeric_limits<int>::max() / RequestCountStep);
    request.store(kind | requestsMade * RequestCountStep, std::memory_order_release);
}

bool listen(TransportListener to)
{
    listener.store(to, std::memory_order_release);
    if (to != nullptr) return jackServerRunning();
    // No one follows the transport any more: its bars are not ours to publish.
    if (jack_client_t* client = liveClient.load(std::memory_order_acquire)) jack_release_timebase(client);
    publishing.store(false, std::memory_order_release);
    return true;
}

bool rolling()
{
    switch (request.load(std::memory_order_acquire) & RequestKinds) {
        case StartRequest:
            return true;
        case StopRequest:
            return false;
        default:
            return liveClient.load(std::memory_order_acquire) != nullptr &&
                   observedRolling.load(std::memory_order_acquire);
    }
}

void start(int64_t positionUs, const TransportTimebase* timebase)
{
    jack_client_t* client = liveClient.load(std::memory_order_acquire);
    if (client == nullptr) return;
    if (timebase != nullptr) {
        retime(*timebase);
        // Conditional: a master that is there already keeps the timebase.
        publishing.store(jack_set_timebase_callback(client, 1, publishBarBeatTick, client) == 0,
                         std::memory_order_release);
    }
    // Rounded up, so that the frame lies in the bar it was asked for.
    const uint64_t rate = jack_get_sample_rate(client);
    const auto frame =
        static_cast<jack_nframes_t>((uint64_t(std::max<int64_t>(positionUs, 0)) * rate + 999999) / 1000000);
    ownLocate.store(frame, std::memory_order_release);
    jack_transport_locate(client, frame);
    ask(StartRequest);
    jack_transport_start(client);
}

void stop()
{
    jack_client_t* client = liveClient.load(std::memory_order_acquire);
    if (client == nullptr) return;
    ask(StopRequest);
    jack_transport_stop(client);
    // Refused unless we are the master: nothing to give up then.
    jack_release_timebase(client);
    publishing.store(false, std::memory_order_release);
}

// What the program asked for is done once the transport shows it, or overruled after a while.
void settleRequest(jack_transport_state_t state, jack_nframes_t cycleStart, jack_nframes_t rate)
{
    int asked = request.load(std::memory_order_acquire);
    const int kind = asked & RequestKinds;
    if (kind == NoRequest) return;
    if (asked != seen.request) {
        seen.request = asked;
        seen.requestSeenAt = cycleStart;
    }
    const bool done = (kind == StartRequest && state == JackTransportRolling) ||
                      (kind == StopRequest && state == JackTransportStopped);
    const bool overruled = uint64_t(cycleStart - seen.requestSeenAt) > RequestPatienceSeconds * rate;
    if (!done && !overruled) return;
    if (request.compare_exchange_strong(asked, NoRequest, std::memory_order_acq_rel) && overruled)
        ownLocate.store(-1, std::memory_order_release);
}

}  // namespace

void transportClientOpened(jack_client_t* client) { liveClient.store(client, std::memory_order_release); }

void transportClientLost(jack_client_t* client)
{
    liveClient.compare_exchange_strong(client, nullptr, std::memory_order_acq_rel);
    observedRolling.store(false, std::memory_order_release);
    request.store(NoRequest, std::memory_order_release);
    ownLocate.store(-1, std::memory_order_release);
}

PeriodTransport transportCycle(jack_client_t* client)
{
    if (seen.client != client) seen = SeenTransport{client};
    jack_position_t position{};
    const jack_transport_state_t state = jack_transport_query(client, &position);
    const jack_nframes_t cycleStart = jack_last_frame_time(client);
    const bool isRolling = state == JackTransportRolling;
    const bool moving = isRolling || (state == JackTransportStarting && seen.moving);
    settleRequest(state, cycleStart, position.frame_rate);
    observedRolling.store(moving, std::memory_order_release);
    int64_t own = ownLocate.load(std::memory_order_acquire);
    const bool ownLocateArrived = own == int64_t{position.frame};
    if (ownLocateArrived) ownLocate.compare_exchange_strong(own, -1, std::memory_order_acq_rel);

    PeriodTransport shown{};
    const bool fromMaster = (position.valid & JackPositionBBT) != 0 && !publishing.load(std::memory_order_acquire) &&
                            position.beats_per_minute > 0 && position.ticks_per_beat > 0;
    if (fromMaster) {
        shown.bar = position.bar;
        shown.beatInBar = position.beat - 1 + position.tick / position.ticks_per_beat;
        shown.beatsPerMinute = position.beats_per_minute;
    }
    const uint32_t masterTempo = fromMaster ? static_cast<uint32_t>(std::lround(position.beats_per_minute)) : 0;
    if (masterTempo != seen.masterBeatsPerMinute && masterTempo != 0)
        tell(TransportChange::Tempo, position, masterTempo);
    seen.masterBeatsPerMinute = masterTempo;

    if (moving && !seen.moving) {
        tell(TransportChange::Started, position, masterTempo);
    } else if (!moving && seen.moving) {
        tell(TransportChange::Stopped, position, masterTempo);
    } else if (isRolling && !ownLocateArrived &&
               (!seen.rolling || position.frame - seen.frame != cycleStart - seen.cycleStart)) {
        // Back from starting, or moved by more or less than the frames of the cycles between.
        tell(TransportChange::Located, position, masterTempo);
    }
    seen.rolling = isRolling;
    seen.moving = moving;
    seen.frame = position.frame;
    seen.cycleStart = cycleStart;
    using State = PeriodTransport::State;
    shown.state = isRolling ? State::Rolling : state == JackTransportStarting ? State::Starting : State::Stopped;
    shown.frame = position.frame;
    return shown;
}

void transportCycleDone()
{
    const TransportListener to = listener.load(std::memory_order_acquire);
    for (size_t i = 0; to != nullptr && i < untoldCount; ++i) to(untold[i]);
    untoldCount = 0;
}

const JackTransport* transportTable()
{
    static const JackTransport table{listen, rolling, start, stop, retime};
    return &table;
}

}  // namespace platform::midi
