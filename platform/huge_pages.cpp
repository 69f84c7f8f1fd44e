#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <system_error>
#include <thread>

namespace platform {

namespace {

constexpr uintptr_t HugePageBytes = uintptr_t(2) << 20;

#ifndef MADV_COLLAPSE
constexpr int MADV_COLLAPSE = 25;  // the headers may be older than the kernel
#endif

}  // namespace

void preferHugePages(void* start, size_t bytes)
{
    const auto from = (reinterpret_cast<uintptr_t>(start) + HugePageBytes - 1) & ~(HugePageBytes - 1);
    const auto to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(HugePageBytes - 1);
    if (to <= from) return;
    auto* pages = reinterpret_cast<void*>(from);
    // The first marks the range for the background collapser and for pages faulted in later;
    // the second moves what is there now. An error only means the hint was not taken.
    ::madvise(pages, to - from, MADV_HUGEPAGE);
    ::madvise(pages, to - from, MADV_COLLAPSE);
}

void preferHugePagesSoon(void* start, size_t bytes)
{
    try {
        std::thread([start, bytes] { preferHugePages(start, bytes); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the hint is dropped.
    }
}

}  // namespace platform
