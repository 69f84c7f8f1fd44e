/*
 * Detects a lost MIDI output by comparing the count of losses with the one last seen.
 */
#include "ui/shell/output_watch.h"

#include "platform/midi_services.h"

bool OutputDeviceWatch::lostSinceStart()
{
    const uint32_t lost = platform::midiOutLostCount();
    if (!watching_) {
        watching_ = true;
        lostAtStart_ = lost;
        return false;
    }
    if (lost == lostAtStart_) return false;
    lostAtStart_ = lost;
    return true;
}
