#pragma once
// Runs the built rvtool (RVTOOL_PATH, set by the benchmark's build) as a script would, its
// output thrown away.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

// The exit status (-1 when it did not end normally); `usage`, when given, what it used.
inline int runRvtool(const std::vector<std::string>& args, rusage* usage = nullptr)
{
    std::vector<char*> argv{const_cast<char*>(RVTOOL_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, RVTOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) wait4(pid, &status, 0, usage);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench
