#include "engine/offline_clock.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/step_player.h"

namespace engine {

namespace {

// Feeds the target at each event's frame; the frame window hears nothing of a render.
class OfflineOutput final : public StepOutput {
public:
    explicit OfflineOutput(OfflineTarget& target) : target_(target) {}
    void send(uint32_t message, int64_t due) override
    {
        if (!failed_) failed_ = !target_.event(uint64_t(due), message);
    }
    void post(uint32_t, uintptr_t, intptr_t) override {}
    bool failed() const { return failed_; }

private:
    OfflineTarget& target_;
    bool failed_ = false;
};

}  // namespace

std::optional<uint64_t> playSongOffline(const OfflineSong& song, uint32_t sampleRate, OfflineTarget& target)
{
    // A state of its own: a render runs beside live playback and moves none of its cursors.
    auto state = std::make_unique<EngineState>();
    PlaybackValues& values = state->playback;
    values.patternStore = song.patternStore;
    values.drumKit = static_cast<const uint8_t*>(song.drumKit);
    values.division = uint16_t(song.division);
    values.mode = PLAY_SONG;
    values.channel.store(uint16_t(song.channel), std::memory_order_relaxed);
    values.beatsPerMeasure = uint16_t(song.beatsPerMeasure);
    values.stepTable = song.stepTable;
    values.songPlayBuffer = song.songPlayBuffer;
    values.songStart = song.songStart;
    state->StepsPerMinute.store(std::max(1u, (song.tempo & 0xFFFF) * (song.division & 0xFFFF)),
                                std::memory_order_relaxed);
    state->StepCursor.store(song.stepTable, std::memory_order_relaxed);
    state->SongCursor.store(song.songPlayBuffer + song.songStart, std::memory_order_relaxed);
    state->Playing.store(1, std::memory_order_relaxed);
    state->groove.store(song.groove, std::memory_order_relaxed);

    OfflineOutput out(target);
    // Everything is due at once, and nothing is ever late.
    playDue(*state, {0, std::numeric_limits<int64_t>::max(), sampleRate}, out);
    if (out.failed()) return std::nullopt;
    const RunState& run = state->run;
    return uint64_t(std::max(run.schedule.dueAt(run.nextStep * UnitsPerStep), run.reached));
}

}  // namespace engine
