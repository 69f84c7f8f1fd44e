// Moving memory to huge pages is a hint: whatever the kernel does with it, the memory keeps its
// contents, also while another thread writes it, and memory already given back is left alone.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/huge_pages.h"

namespace {

TEST(HugePages, MemoryKeepsItsContentsWhileWrittenDuringTheMove)
{
    // 8 MiB plus a little, not aligned to a huge page: whole pages inside, ragged ends around.
    constexpr size_t Words = (size_t(8) << 20) / sizeof(uint32_t) + 1000;
    constexpr size_t RowWords = 3840;  // a row of a 3840-pixel backing store
    std::vector<uint32_t> memory(Words);
    for (size_t i = 0; i < Words; ++i) memory[i] = uint32_t(i);
    std::atomic<bool> moved{false};
    std::thread mover([&] {
        platform::preferHugePages(memory.data(), Words * sizeof(uint32_t));
        moved = true;
    });
    // Meanwhile a strip down every row is rewritten, round after round, as the band's steps do.
    uint32_t round = 0;
    do {
        ++round;
        for (size_t row = 0; row + RowWords <= Words; row += RowWords)
            for (size_t x = 0; x < 64; ++x) memory[row + x] = round;
    } while (!moved);
    mover.join();
    for (size_t i = 0; i < Words; ++i) {
        const bool strip = i % RowWords < 64 && i / RowWords * RowWords + RowWords <= Words;
        ASSERT_EQ(memory[i], strip ? round : uint32_t(i)) << "word " << i;
    }
}

TEST(HugePages, MemoryNoLongerMappedIsLeftAlone)
{
    constexpr size_t Bytes = size_t(6) << 20;
    void* pages = ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(::munmap(pages, Bytes), 0);
    platform::preferHugePages(pages, Bytes);
    // Still unmapped: the hint made no mapping of its own there.
    void* again = ::mmap(pages, Bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    EXPECT_EQ(again, pages);
    if (again != MAP_FAILED) ::munmap(again, Bytes);
}

}  // namespace
