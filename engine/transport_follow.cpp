/*
 * Links song playback with the JACK transport in both directions. Outward, start, stop and retime
 * calls go through followedTransport(), which yields null while not following, so they then do
 * nothing. Inward, a listener on JACK's thread packs each event into a frame message. The atomic
 * flag `following` gates both directions.
 */
#include "engine/transport_follow.h"

#include <atomic>

#include "engine/engine_state.h"
#include "platform/devices/jack_transport.h"
#include "platform/settings_store.h"

namespace engine {

namespace {

constexpr const char* FollowTransportValue = "Follow JACK Transport";

std::atomic<bool> following{false};
// UI thread only: the device library's transport has our listener.
bool listening = false;

// JACK's real-time thread: posting never blocks.
void postTransportChange(const platform::TransportEvent& event)
{
    // The flag is cleared before the listener is removed, so an event arriving in between is
    // dropped here.
    if (!following.load(std::memory_order_acquire)) return;
    // Bar 5 sets 0x500 above the change's byte; going through uint32_t keeps a negative bar from
    // sign-extending.
    const uintptr_t packed = uintptr_t(event.change) | uintptr_t(uint32_t(event.bar)) << 8;
    const bool tempo = event.change == platform::TransportChange::Tempo;
    postToFrame(WM_ENGINE_TRANSPORT, packed, tempo ? intptr_t(event.beatsPerMinute) : intptr_t(event.positionUs));
}

// The device library's transport while following, else null (and the library stays unloaded).
const platform::JackTransport* followedTransport()
{
    return following.load(std::memory_order_acquire) ? platform::jackTransport() : nullptr;
}

}  // namespace

void applyFollowTransportSetting()
{
    const bool on = platform::readSetting(platform::MidiSettingsKey, FollowTransportValue) == "ON";
    if (!on) disarmSong();
    // Set before listen(), so that the first event after registration already passes the
    // listener's check.
    following.store(on, std::memory_order_release);
    if (on == listening) return;
    // Without a transport `listening` keeps its old value, so the next call tries again.
    if (const platform::JackTransport* transport = platform::jackTransport()) {
        transport->listen(on ? postTransportChange : nullptr);
        listening = on;
    }
}

bool followingTransport() { return following.load(std::memory_order_acquire); }

bool transportRolling()
{
    const platform::JackTransport* transport = followedTransport();
    return transport != nullptr && transport->rolling();
}

void startTransport(int64_t positionUs, uint32_t beatsPerMinute, uint32_t beatsPerBar)
{
    if (const platform::JackTransport* transport = followedTransport()) {
        const platform::TransportTimebase timebase{beatsPerMinute, beatsPerBar};
        transport->start(positionUs, &timebase);
    }
}

void stopTransport()
{
    if (const platform::JackTransport* transport = followedTransport()) transport->stop();
}

void retimeTransport(uint32_t beatsPerMinute, uint32_t beatsPerBar)
{
    if (const platform::JackTransport* transport = followedTransport())
        transport->retime(platform::TransportTimebase{beatsPerMinute, beatsPerBar});
}

}  // namespace engine
