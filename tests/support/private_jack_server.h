#pragma once
// A jackd of its own name on the dummy driver for one test program, never a user's server:
// JACK_DEFAULT_SERVER names it for every client the program opens afterwards. It ends with the
// test, even one that dies.

#include <sys/types.h>

#include <string>

namespace testing_support {

class PrivateJackServer {
public:
    static constexpr int SampleRate = 48000;
    static constexpr int PeriodFrames = 256;

    PrivateJackServer();
    ~PrivateJackServer();
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;
    // False when jackd is not installed.
    bool started() const { return pid_ > 0; }

private:
    std::string name_;
    pid_t pid_ = 0;
};

}  // namespace testing_support
