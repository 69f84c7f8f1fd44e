/*
 * Runs a program beside the test through fork and exec. pid_ stays 0 if there is nothing to run or
 * the fork fails, and both started() and the destructor go by that; a failed exec in the child
 * does not show there.
 */
#include "support/child_process.h"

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

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // With "/usr/bin:/bin" the ends are 8 and 13; start then becomes 14 and the loop stops.
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args)
{
    if (args.empty()) return;
    const std::string program = findProgram(args[0]);
    if (program.empty()) return;
    // Everything the child needs is made before the fork: a threaded parent's child may only
    // make async-signal-safe calls until it execs.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // id reveals that.
        if (getppid() != parent) _exit(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    pid_ = std::max(pid, pid_t(0));
}

ChildProcess::~ChildProcess()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waits for the exit, so no zombie is left.
    waitpid(pid_, nullptr, 0);
}

}  // namespace testing_support
