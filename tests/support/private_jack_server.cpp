#include "support/private_jack_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace testing_support {

namespace {

std::string findProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

PrivateJackServer::PrivateJackServer() : name_("tarvenoli-test-" + std::to_string(getpid()))
{
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const std::string program = findProgram("jackd");
    if (program.empty()) return;
    const std::string rate = std::to_string(SampleRate);
    const std::string period = std::to_string(PeriodFrames);
    // Real-time where the system allows it (jackd goes on without where it does not): on a
    // loaded machine a server at normal priority drops cycles, and a run with dropped cycles
    // can only report what they cost.
    const char* argv[] = {"jackd", "-n",         name_.c_str(), "-d",           "dummy",
                          "-r",    rate.c_str(), "-p",          period.c_str(), nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execve(program.c_str(), const_cast<char**>(argv), environ);
        _exit(127);
    }
}

PrivateJackServer::~PrivateJackServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace testing_support
