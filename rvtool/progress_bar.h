#pragma once
// A progress bar on stderr for long work, drawn only when stderr is a terminal.

#include <cstdint>

namespace rvtool {

class ProgressBar {
public:
    // `shown` false: draws nothing (--quiet, or stderr is no terminal).
    ProgressBar(const char* label, uint64_t total, bool shown);
    ~ProgressBar();
    void update(uint64_t done);

private:
    const char* label_;
    uint64_t total_;
    bool shown_;
    int drawn_ = -1;  // the per-mille last drawn
};

// Whether a progress bar makes sense here: stderr is a terminal.
bool progressWanted();

}  // namespace rvtool
