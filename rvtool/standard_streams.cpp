/*
 * Moves whole byte blocks through the process's standard streams. Input is read straight from the
 * descriptor, while output goes through the buffered stdout, which finishStandardOutput flushes
 * and checks last.
 */
#include "rvtool/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "rvtool/command_registry.h"

namespace rvtool {

std::optional<std::vector<uint8_t>> readStandardInput(size_t maxSize)
{
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        // Tested before the append, so exactly maxSize bytes still pass: with a limit of 10, 8
        // held and 3 arriving are refused.
        if (bytes.size() + size_t(got) > maxSize)
            return std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

bool writeStandardOutput(std::span<const uint8_t> bytes)
{
    // fwrite may only have filled the buffer; the flush brings a full disk to light.
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

int finishStandardOutput(int status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const int error = errno;
    if (error == EPIPE)  // the reader has all it wanted
        return status;
    std::fprintf(stderr, "rvtool: cannot write to standard output: %s\n", std::strerror(error));
    return status == ExitSuccess ? ExitFailure : status;
}

}  // namespace rvtool
