// The clocks of live playback. On the timer thread each event is handed to the output with its
// due time, so a device that places messages in time plays them where they belong even when the
// thread wakes a little late. An output with a sample clock of its own (a JACK port) runs the
// step function itself once a period instead and places each event at its frame; the timer
// thread then only hands the step's messages on to the frame window and ends the playback when
// the song has ended.
#include "engine/playback_clocks.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/engine_callbacks.h"
#include "engine/engine_test_seam.h"
#include "engine/step_player.h"
#include "engine/transport_follow.h"
#include "platform/bounded_queue.h"
#include "platform/timer_services.h"

namespace engine {

namespace {

// How often the timer thread looks for what a sample clock's periods posted; a song armed for
// the transport posts nothing until it starts, and the frame hears of the start from the transport.
constexpr int64_t RelayIntervalNs = 2'000'000;
constexpr int64_t ArmedRelayIntervalNs = 20'000'000;

bool ownTimer(uint32_t timerId) { return timerId == engineState().TimerId.load(std::memory_order_acquire); }

// (a) Messages go to the device with their due time, posts to the frame window at once.
class TimerOutput final : public StepOutput {
public:
    void send(uint32_t message, int64_t due) override { sendMessageAt(message, due); }
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override { postToFrame(message, wParam, lParam); }
};

// Plays what is due by now on the timer thread; the next due time, or NoDeadline once stopped.
int64_t playOnTimer()
{
    const int64_t now = engineNow();
    TimerOutput out;
    const Played played = playDue(engineState(), {now, now + 1, NsPerSecond}, out);
    if (!played.ended) return played.nextDue;
    rvStopPlay();
    return platform::NoDeadline;
}

struct Post {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// (b) The step function on the output's real-time thread: each message at its frame of the
// period, posts queued for the timer thread. A song that follows the output's transport waits
// for it to roll and lies on its frames: it starts at the step under the transport's frame, ends
// in the period where the transport stops, and goes on from the step under a new place when the
// transport is located. When the song ends by itself it stops the transport at its bar line.
class SampleClock final : public platform::midi::PeriodSource, private StepOutput {
public:
    void begin(bool followsTransport, bool armed)
    {
        ended_.store(false, std::memory_order_relaxed);
        follows_ = followsTransport;
        armed_ = armed;
        stoodSinceArmed_ = false;
        waiting_.store(armed, std::memory_order_release);
        clockOffset_ = 0;
        located_ = false;
        transportStopped_ = false;
    }
    // An armed song that has not started yet.
    bool waiting() const { return waiting_.load(std::memory_order_acquire); }
    // True when it still waited: it starts no more. Its start and its withdrawal claim it here.
    bool claimWaiting() { return waiting_.exchange(false, std::memory_order_acq_rel); }
    // Test seam: the next `periods` periods are missed, and the clock comes back `frames` off.
    void slip(uint32_t periods, int64_t frames)
    {
        slipFrames_.store(frames, std::memory_order_relaxed);
        slipPeriods_.store(periods, std::memory_order_release);
    }

    void fillPeriod(uint64_t firstFrame, uint32_t frames, uint32_t sampleRate,
                    const platform::midi::PeriodTransport& transport, platform::midi::PeriodWriter& out) override
    {
        if (ended_.load(std::memory_order_relaxed)) return;
        if (missPeriod()) return;
        const int64_t first = int64_t(firstFrame) + clockOffset_;
        period_ = {first, &out};
        const ClockReading reading{first, first + int64_t(frames), sampleRate};
        const bool locked = follows_ && transport.state != platform::midi::PeriodTransport::State::Unknown;
        if (!locked || followTransport(reading, transport)) {
            if (playDue(engineState(), reading, *this).ended) ended_.store(true, std::memory_order_release);
            // A stop takes effect from the next period on: asked for in the period that reaches
            // the bar line, it stops the transport there.
            const RunState& run = engineState().run;
            if (locked && run.songOver && !transportStopped_ &&
                run.schedule.dueAt(run.nextStep * UnitsPerStep) <= reading.until) {
                out.stopTransport();
                transportStopped_ = true;
            }
        }
        period_ = {};
    }

    // Timer thread (and rvStopPlay): hands on what the periods posted; true once the song ended.
    bool relay()
    {
        while (const auto post = posts_.pop()) postToFrame(post->message, post->wParam, post->lParam);
        return ended_.load(std::memory_order_acquire);
    }

private:
    // Whether the period plays: the run starts on the transport's first rolling period and ends
    // when it stops. A locate (the transport starts again from a new place) moves the run there;
    // a slip of the two clocks without one (a dropped cycle) moves its schedule back onto the
    // transport's frames.
    bool followTransport(const ClockReading& reading, const platform::midi::PeriodTransport& transport)
    {
        using State = platform::midi::PeriodTransport::State;
        EngineState& state = engineState();
        // A master's tempo holds from this period on, so the run bends with it.
        const uint16_t division = state.playback.division;
        const uint32_t masterRate =
            transport.beatsPerMinute > 0 ? uint32_t(std::max(1l, std::lround(transport.beatsPerMinute * division))) : 0;
        if (state.run.started && masterRate != 0 && masterRate != state.run.schedule.stepsPerMinute())
            state.run.schedule.retimeAt(reading.now, masterRate);
        state.run.masterStepsPerMinute = masterRate;
        const TransportPlace place{transport.frame, transport.bar, transport.beatInBar};
        if (!state.run.started) {
            // An armed song waits for a start: a transport that rolls already is no cue.
            if (armed_ && transport.state != State::Rolling) stoodSinceArmed_ = true;
            if (transport.state != State::Rolling || (armed_ && !stoodSinceArmed_)) return false;
            if (armed_) {
                if (!claimWaiting()) return false;
                startUnderTransport(state, reading, place, *this);
            } else {
                startOnTransport(state, reading, place, *this);
            }
            seen_ = {reading.now, transport.frame};
            return true;
        }
        if (transport.state == State::Stopped) {
            endRun(state, reading.now, *this);
            ended_.store(true, std::memory_order_release);
            return false;
        }
        if (transport.state == State::Starting) {
            located_ = true;
            return false;
        }
        const int64_t slip = (reading.now - seen_.now) - (int64_t(transport.frame) - int64_t(seen_.frame));
        seen_ = {reading.now, transport.frame};
        if (std::exchange(located_, false)) {
            relocateOnTransport(state, reading, place, *this);
            return true;
        }
        state.run.schedule.shift(slip);
        return true;
    }

    // Test seam: a missed period plays nothing and, when it is the last, leaves the clock off.
    bool missPeriod()
    {
        uint32_t periods = slipPeriods_.load(std::memory_order_acquire);
        if (periods == 0) return false;
        slipPeriods_.store(periods - 1, std::memory_order_relaxed);
        if (periods == 1) clockOffset_ += slipFrames_.load(std::memory_order_relaxed);
        return true;
    }

    void send(uint32_t message, int64_t due) override
    {
        // A late event (the period it was due in was missed) plays at the period's start.
        period_.out->write(uint32_t(std::max<int64_t>(due - period_.firstFrame, 0)), message);
    }
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        posts_.push(Post{message, wParam, lParam});
    }

    struct Period {
        int64_t firstFrame = 0;
        platform::midi::PeriodWriter* out = nullptr;
    };
    // Where the transport stood at the start of the last period played.
    struct Seen {
        int64_t now = 0;
        uint32_t frame = 0;
    };
    Period period_;  // the real-time thread's, while it fills a period
    // Set by begin before the output runs the clock, then the real-time thread's.
    bool follows_ = false;
    bool armed_ = false;
    bool stoodSinceArmed_ = false;
    bool located_ = false;
    bool transportStopped_ = false;
    Seen seen_;
    platform::BoundedQueue<Post, 1024> posts_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> waiting_{false};
    std::atomic<uint32_t> slipPeriods_{0};
    std::atomic<int64_t> slipFrames_{0};
    int64_t clockOffset_ = 0;  // the real-time thread's
};

SampleClock sampleClock;
// The UI thread's view: the running song follows the transport on the output's own clock.
std::atomic<bool> songOnTransport{false};

// The timer thread while a sample clock plays.
int64_t relayOnTimer()
{
    if (!sampleClock.relay()) return engineNow() + (sampleClock.waiting() ? ArmedRelayIntervalNs : RelayIntervalNs);
    rvStopPlay();
    return platform::NoDeadline;
}

int64_t tick() { return engineState().run.periodClock ? relayOnTimer() : playOnTimer(); }

}  // namespace

bool startSampleClock(bool followsTransport, bool armed)
{
    EngineState& state = engineState();
    sampleClock.begin(followsTransport, armed);
    state.run.periodClock = true;
    // Its events are placed at their frames: one due in a period gone by is late, whatever the
    // output's latency in time.
    const int64_t latency = std::exchange(state.run.latency, 0);
    if (platform::midiOutDrive(state.outputDevice.load(std::memory_order_relaxed), &sampleClock)) {
        songOnTransport.store(followsTransport, std::memory_order_release);
        return true;
    }
    sampleClock.claimWaiting();
    state.run.periodClock = false;
    state.run.latency = latency;
    return false;
}

void stopSampleClock()
{
    EngineState& state = engineState();
    if (!state.run.periodClock) return;
    songOnTransport.store(false, std::memory_order_release);
    platform::midiOutDrive(state.outputDevice.load(std::memory_order_relaxed), nullptr);
    sampleClock.claimWaiting();
    sampleClock.relay();
}

bool armedSongWaiting() { return sampleClock.waiting(); }

bool withdrawArmedSong() { return sampleClock.claimWaiting(); }

void slipSampleClock(uint32_t periods, int64_t frames) { sampleClock.slip(periods, frames); }

bool songFollowsTransportFrames() { return songOnTransport.load(std::memory_order_acquire); }

int64_t playbackDeadline(uint32_t timerId, uintptr_t)
{
    // Until rvPlayBack has recorded the id (it then wakes the timer), nothing is due: a song
    // that ends on its first event then always kills the timer that runs it.
    return ownTimer(timerId) ? tick() : platform::NoDeadline;
}

}  // namespace engine

void TimerFunc(uint32_t timerId, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    if (engine::ownTimer(timerId)) engine::tick();
}

void TimerFuncSong(uint32_t timerId, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    if (engine::ownTimer(timerId)) engine::tick();
}
