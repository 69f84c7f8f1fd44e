#pragma once
// A jackd of its own name on the dummy driver for one test program, never a user's server:
// JACK_DEFAULT_SERVER names it for every client the program opens afterwards. It ends with the
// test, even one that dies.

#include <string>

#include "support/child_process.h"

namespace testing_support {

class PrivateJackServer {
public:
    static constexpr int SampleRate = 48000;
    static constexpr int PeriodFrames = 256;

    explicit PrivateJackServer(int periodFrames = PeriodFrames);
    ~PrivateJackServer();
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;
    // False when jackd is not installed.
    bool started() const { return server_.started(); }

private:
    static std::string named(int periodFrames);

    std::string name_;
    ChildProcess server_;
};

}  // namespace testing_support
