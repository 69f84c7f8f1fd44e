/*
 * Hands values between threads through a ring of cells, each with a sequence number that tells
 * whose turn it is. A producer claims a position by advancing tail_, fills the cell and publishes
 * it through the sequence; a consumer claims with head_, copies the value out and frees the cell
 * for the next lap. Positions only count up, and their low bits pick the cell.
 */
#pragma once
// A fixed-size multi-producer queue (Vyukov's bounded ring): push and pop never lock, block or
// allocate, so the timer, MIDI input and JACK threads may use it. Capacity is a power of two.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

template <typename T, size_t Capacity>
class BoundedQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    BoundedQueue()
    {
        for (size_t i = 0; i < Capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // False when full.
    bool push(const T& value)
    {
        size_t position = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[position & (Capacity - 1)];
            size_t sequence = cell.sequence.load(std::memory_order_acquire);
            // With capacity 4, cell 1 starts at sequence 1, which lets position 1 be pushed; the
            // push makes it 2, which pop expects, and the pop makes it 5, for the push one lap
            // later.
            auto difference = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(position);
            if (difference == 0) {
                // A failed exchange loads the current tail into position, so the loop simply tries
                // again.
                if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    cell.value = value;
                    // Release, paired with the acquire load in pop, makes the value visible before
                    // the new sequence is.
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (difference < 0) {
                return false;
            } else {
                position = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    std::optional<T> pop()
    {
        size_t position = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[position & (Capacity - 1)];
            size_t sequence = cell.sequence.load(std::memory_order_acquire);
            auto difference = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(position + 1);
            if (difference == 0) {
                if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    T value = cell.value;
                    cell.sequence.store(position + Capacity, std::memory_order_release);
                    return value;
                }
            } else if (difference < 0) {
                // Also the answer when a producer has claimed this cell but not yet published it.
                return std::nullopt;
            } else {
                position = head_.load(std::memory_order_relaxed);
            }
        }
    }

private:
    struct Cell {
        std::atomic<size_t> sequence;
        T value{};
    };
    std::array<Cell, Capacity> cells_;
    // Separate cache lines keep producers and consumers from slowing each other down.
    alignas(64) std::atomic<size_t> tail_{0};
    alignas(64) std::atomic<size_t> head_{0};
};

}  // namespace platform
