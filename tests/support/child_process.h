#pragma once
// A program the test or benchmark runs beside itself (a JACK server, a load): its output goes to
// /dev/null, and it is ended with SIGTERM when the object goes, or with this process, even one
// that dies.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    // args[0] is looked up on PATH; nothing runs when it is not found.
    explicit ChildProcess(const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

}  // namespace testing_support
