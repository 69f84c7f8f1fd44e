#pragma once
// What rvPlayBack and rvStopPlay ask of the clocks that drive a playback.

namespace engine {

// Has the open output's own sample clock drive the prepared run; false when it has none (the
// timer thread then does). A run that follows the transport lies on the output's transport; an
// armed one waits for another program to start the transport and starts at the step under it.
bool startSampleClock(bool followsTransport, bool armed = false);
// Ends the sample clock's part before the output closes; what it posted is handed on.
void stopSampleClock();
// A song armed for the transport waits for its start (false once it started or stopped).
bool armedSongWaiting();
// True when the armed song still waited: it does not start any more.
bool withdrawArmedSong();

}  // namespace engine
