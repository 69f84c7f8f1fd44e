#pragma once
// "-" as a file name: standard input for what rvtool reads, standard output for what it writes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rvtool {

inline bool isStandardStream(const std::string& path) { return path == "-"; }

// All of standard input, or nullopt when it cannot be read or holds more than maxSize bytes.
std::optional<std::vector<uint8_t>> readStandardInput(size_t maxSize);

// Writes the bytes to standard output; false (with errno set) when they could not be written.
bool writeStandardOutput(std::span<const uint8_t> bytes);

// Flushes standard output at the end of a command. A write that failed (a full disk, a closed
// pipe aside) turns a success into ExitFailure with a message; otherwise gives `status`.
int finishStandardOutput(int status);

}  // namespace rvtool
