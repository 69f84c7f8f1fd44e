/*
 * Redraws one line on stderr whenever the per-mille value changes, and ends that line in the
 * destructor if anything was drawn.
 */
#include "rvtool/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace rvtool {

namespace {
constexpr int BarWidth = 40;
}

bool progressWanted() { return ::isatty(STDERR_FILENO) == 1; }

ProgressBar::ProgressBar(const char* label, uint64_t total, bool shown)
    : label_(label), total_(std::max<uint64_t>(total, 1)), shown_(shown)
{
}

ProgressBar::~ProgressBar()
{
    if (shown_ && drawn_ >= 0) std::fputc('\n', stderr);
}

void ProgressBar::update(uint64_t done)
{
    // The constructor keeps total_ at 1 or more, so the division holds. 500 of 2000 gives 250: 10
    // of 40 marks and 25.0%.
    const int perMille = int(std::min<uint64_t>(done, total_) * 1000 / total_);
    if (!shown_ || perMille == drawn_) return;
    drawn_ = perMille;
    const int filled = perMille * BarWidth / 1000;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d.%d%%", label_, filled, "########################################",
                 BarWidth - filled, "", perMille / 10, perMille % 10);
    std::fflush(stderr);
}

}  // namespace rvtool
