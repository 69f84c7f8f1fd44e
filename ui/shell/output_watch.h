#pragma once
// A playback whose output device goes away (a JACK server that shuts down) would go on in
// silence: the frame looks at each step whether the device was lost since the playback began.

#include <cstdint>

class OutputDeviceWatch {
public:
    // At each step or beat of a playback: true once, at the first step after the device was lost.
    bool lostSinceStart();
    // The next step begins a new playback.
    void playbackStopped() { watching_ = false; }

private:
    bool watching_ = false;
    uint32_t lostAtStart_ = 0;
};
