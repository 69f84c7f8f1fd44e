/*
 * Flushes standard output at the end of a command and folds a failed write into its exit status:
 * only a success is replaced, so an earlier failure code survives.
 */
#include "rvtool/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rvtool/command_registry.h"

namespace rvtool {

int finishStandardOutput(int status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    const int error = errno;
    if (error == EPIPE)  // the reader has all it wanted
        return status;
    std::fprintf(stderr, "rvtool: cannot write to standard output: %s\n", std::strerror(error));
    return status == ExitSuccess ? ExitFailure : status;
}

}  // namespace rvtool
