#pragma once
// What the JACK session tells the transport about its client (see jack_transport.h).

#include <jack/types.h>

#include "platform/devices/jack_transport.h"
#include "platform/period_source.h"

namespace platform::midi {

// The session's client is active; until it is lost the program's calls go to it.
void transportClientOpened(jack_client_t* client);
// Its server has gone (JACK's shutdown callback: only atomics).
void transportClientLost(jack_client_t* client);
// At each process cycle of the client, on its real-time thread: where the transport stands.
PeriodTransport transportCycle(jack_client_t* client);
// The cycle's output is written: the listener hears what changed in it.
void transportCycleDone();

// What the device library hands out as its transport.
const JackTransport* transportTable();

}  // namespace platform::midi
