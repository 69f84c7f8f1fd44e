// The clocks of live playback. On the timer thread each event is handed to the output with its
// due time, so a device that places messages in time plays them where they belong even when the
// thread wakes a little late. An output with a sample clock of its own (a JACK port) runs the
// step function itself once a period instead and places each event at its frame; the timer
// thread then only hands the step's messages on to the frame window and ends the playback when
// the song has ended.
#include "engine/playback_clocks.h"

#include "engine/engine_callbacks.h"
#include "engine/step_player.h"
#include "platform/bounded_queue.h"
#include "platform/timer_services.h"

namespace engine {

namespace {

// How often the timer thread looks for what a sample clock's periods posted.
constexpr int64_t RelayIntervalNs = 2'000'000;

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
// period, posts queued for the timer thread.
class SampleClock final : public platform::midi::PeriodSource, private StepOutput {
public:
    void begin() { ended_.store(false, std::memory_order_relaxed); }

    void fillPeriod(uint64_t firstFrame, uint32_t frames, uint32_t sampleRate,
                    platform::midi::PeriodWriter& out) override
    {
        if (ended_.load(std::memory_order_relaxed)) return;
        period_ = {int64_t(firstFrame), &out};
        const int64_t first = int64_t(firstFrame);
        if (playDue(engineState(), {first, first + int64_t(frames), sampleRate}, *this).ended)
            ended_.store(true, std::memory_order_release);
        period_ = {};
    }

    // Timer thread (and rvStopPlay): hands on what the periods posted; true once the song ended.
    bool relay()
    {
        while (const auto post = posts_.pop()) postToFrame(post->message, post->wParam, post->lParam);
        return ended_.load(std::memory_order_acquire);
    }

private:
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
    Period period_;  // the real-time thread's, while it fills a period
    platform::BoundedQueue<Post, 1024> posts_;
    std::atomic<bool> ended_{false};
};

SampleClock sampleClock;

// The timer thread while a sample clock plays.
int64_t relayOnTimer()
{
    if (!sampleClock.relay()) return engineNow() + RelayIntervalNs;
    rvStopPlay();
    return platform::NoDeadline;
}

int64_t tick() { return engineState().run.periodClock ? relayOnTimer() : playOnTimer(); }

}  // namespace

bool startSampleClock()
{
    EngineState& state = engineState();
    sampleClock.begin();
    state.run.periodClock = true;
    if (platform::midiOutDrive(state.outputDevice.load(std::memory_order_relaxed), &sampleClock)) return true;
    state.run.periodClock = false;
    return false;
}

void stopSampleClock()
{
    EngineState& state = engineState();
    if (!state.run.periodClock) return;
    platform::midiOutDrive(state.outputDevice.load(std::memory_order_relaxed), nullptr);
    sampleClock.relay();
}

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
