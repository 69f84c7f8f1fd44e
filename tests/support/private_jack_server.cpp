#include "support/private_jack_server.h"

#include <unistd.h>

#include <cstdlib>

namespace testing_support {

std::string PrivateJackServer::named(int periodFrames)
{
    // Set before the server starts, so that its clients and ours find it by this name.
    std::string name = "tarvenoli-test-" + std::to_string(getpid()) + "-" + std::to_string(periodFrames);
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    return name;
}

// Real-time where the system allows it (jackd goes on without where it does not): on a loaded
// machine a server at normal priority drops cycles, and a run with dropped cycles can only
// report what they cost.
PrivateJackServer::PrivateJackServer(int periodFrames)
    : name_(named(periodFrames)),
      server_(
          {"jackd", "-n", name_, "-d", "dummy", "-r", std::to_string(SampleRate), "-p", std::to_string(periodFrames)})
{
}

PrivateJackServer::~PrivateJackServer() { unsetenv("JACK_DEFAULT_SERVER"); }

}  // namespace testing_support
