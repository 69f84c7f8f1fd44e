#pragma once
// What rvtool prints goes to standard output; a write that failed there is a failure.

namespace rvtool {

// Flushes standard output at the end of a command. A write that failed (a full disk; a closed
// pipe aside) turns a success into ExitFailure with a message; otherwise gives `status`.
int finishStandardOutput(int status);

}  // namespace rvtool
