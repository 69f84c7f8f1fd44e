#pragma once
// Where one sender's MIDI messages fall in JACK's periods. Each message carries the time it is
// to sound (µs); a period takes, in order, those whose frame lies before its end,
// each at its own offset, and leaves the rest queued. A message whose frame has passed plays at
// the earliest offset still free, so order is kept and nothing is lost.

#include <atomic>
#include <cstdint>

#include "platform/bounded_queue.h"

namespace platform::midi {

// Added to one period to give the output latency: covers a timer tick (1 ms) and the wake-up
// delays of a loaded desktop.
constexpr int64_t GuardUs = 4000;

class JackSchedule {
public:
    static constexpr size_t Capacity = 2048;

    // Any thread; false when the queue is full.
    bool push(uint32_t message, int64_t soundsAtUs)
    {
        if (!queue_.push(Timed{message, soundsAtUs})) return false;
        pushed_.fetch_add(1, std::memory_order_release);
        return true;
    }

    // Process thread: the period of `frames` frames from absolute frame `cycleStart`;
    // frameOf(µs) is the server's time-to-frame conversion of a message's time, write(offset, message) takes each
    // message of the period in order.
    template <typename FrameOf, typename Write>
    void fill(uint32_t cycleStart, uint32_t frames, FrameOf&& frameOf, Write&& write)
    {
        int64_t lastOffset = 0;
        for (;;) {
            if (!holding_) {
                auto popped = queue_.pop();
                if (!popped) break;
                held_ = *popped;
                holding_ = true;
            }
            // Frame times wrap; the difference of two of them is small and signed.
            int64_t offset = static_cast<int32_t>(static_cast<uint32_t>(frameOf(held_.soundsAtUs)) - cycleStart);
            if (offset >= static_cast<int64_t>(frames)) break;
            holding_ = false;
            if (offset < lastOffset) offset = lastOffset;
            write(static_cast<uint32_t>(offset), held_.message);
            placed_.fetch_add(1, std::memory_order_release);
            lastOffset = offset;
        }
    }

    // True once periods have placed everything pushed before (counts, not a flag: a push that
    // lands while a period ends is never taken for placed).
    bool drained() const { return placed_.load(std::memory_order_acquire) == pushed_.load(std::memory_order_acquire); }

private:
    struct Timed {
        uint32_t message = 0;
        int64_t soundsAtUs = 0;
    };
    BoundedQueue<Timed, Capacity> queue_;
    // Process thread only: the next message, when it belongs to a later period.
    bool holding_ = false;
    Timed held_;
    std::atomic<uint64_t> pushed_{0};
    std::atomic<uint64_t> placed_{0};
};

}  // namespace platform::midi
