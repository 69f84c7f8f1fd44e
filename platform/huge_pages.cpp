#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <system_error>
#include <thread>

namespace platform {

namespace {

#ifndef MADV_COLLAPSE
constexpr int MADV_COLLAPSE = 25;  // the headers may be older than the kernel
#endif

}  // namespace

void* mapHugePages(size_t bytes)
{
    const size_t room = hugePagesRoom(bytes);
    // One huge page more, to start on a huge page's boundary; the ends beyond it go back.
    void* pages = ::mmap(nullptr, room + HugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    auto* start = static_cast<uint8_t*>(pages);
    const size_t lead = (HugePageBytes - reinterpret_cast<uintptr_t>(start) % HugePageBytes) % HugePageBytes;
    if (lead) ::munmap(start, lead);
    ::munmap(start + lead + room, HugePageBytes - lead);
    ::madvise(start + lead, room, MADV_HUGEPAGE);
    return start + lead;
}

void preferHugePages(void* start, size_t bytes)
{
    constexpr uintptr_t Page = HugePageBytes;
    const auto from = (reinterpret_cast<uintptr_t>(start) + Page - 1) & ~(Page - 1);
    const auto to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(Page - 1);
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
