#pragma once
// Memory that is walked a row at a time across many pages (a window's backing store) costs a
// page-table walk for nearly every row once the translation caches have gone cold; backed by
// 2 MiB pages it costs a handful.

#include <cstddef>

#pragma GCC visibility push(default)

namespace platform {

constexpr size_t HugePageBytes = size_t(2) << 20;

// Fresh zero-filled memory of `bytes` rounded up to whole huge pages, starting on a huge page
// and backed by huge pages as it is first touched (a fault then fills 2 MiB, not 4 KiB);
// nullptr when the system has no room. Given back with munmap(start, hugePagesRoom(bytes)).
void* mapHugePages(size_t bytes);
constexpr size_t hugePagesRoom(size_t bytes) { return (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes; }

// Asks the system to back every whole 2 MiB page inside [start, start + bytes) with a huge
// page, at once where the kernel can (Linux 6.1 and later), else as it finds the time. Only a
// hint that never changes the memory's contents: memory the system cannot or will not back so,
// or that is no longer mapped, is left as it is. Moving the pages takes milliseconds.
void preferHugePages(void* start, size_t bytes);

// The same on a thread of its own, so that the caller does not wait: the memory may be written,
// freed or reused meanwhile (a page fault of the process waits while a 2 MiB page is moved).
void preferHugePagesSoon(void* start, size_t bytes);

}  // namespace platform

#pragma GCC visibility pop
