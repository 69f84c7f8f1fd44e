#pragma once
// The messages a step made for later: hits that fall after the step's own time (swing, ratchets,
// a laid-back line, humanize) wait here until the clock reaches them. A fixed heap, so the clock's
// thread never allocates: ordered by due time, and messages due at the same time in the order
// they came in. What does not fit is dropped.

#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

class HitQueue {
public:
    // A step's hits reach from the largest lead before it to its end plus the largest delay
    // after it: this holds every hit of 25 lines with 4 hits a step down to 5 ms steps.
    static constexpr size_t Capacity = 2048;

    struct Entry {
        int64_t due = 0;
        uint32_t message = 0;
        uint32_t order = 0;
    };

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    // The due time of the earliest message; only when not empty.
    int64_t earliest() const { return entries_[0].due; }

    // False when the queue is full: the message is dropped.
    bool push(int64_t due, uint32_t message)
    {
        if (size_ == Capacity) return false;
        size_t at = size_++;
        const Entry entry{due, message, nextOrder_++};
        while (at > 0) {
            const size_t parent = (at - 1) / 2;
            if (!before(entry, entries_[parent])) break;
            entries_[at] = entries_[parent];
            at = parent;
        }
        entries_[at] = entry;
        return true;
    }

    // Takes the earliest message; only when not empty.
    Entry pop()
    {
        const Entry first = entries_[0];
        const Entry last = entries_[--size_];
        size_t at = 0;
        for (;;) {
            size_t child = 2 * at + 1;
            if (child >= size_) break;
            if (child + 1 < size_ && before(entries_[child + 1], entries_[child])) ++child;
            if (!before(entries_[child], last)) break;
            entries_[at] = entries_[child];
            at = child;
        }
        if (size_ > 0) entries_[at] = last;
        return first;
    }

    void clear() { size_ = 0; }

private:
    // The order counter wraps; of two queued messages the one that came first is less than 2^31 older.
    static bool before(const Entry& a, const Entry& b)
    {
        return a.due != b.due ? a.due < b.due : int32_t(a.order - b.order) < 0;
    }

    std::array<Entry, Capacity> entries_{};
    size_t size_ = 0;
    uint32_t nextOrder_ = 0;
};

}  // namespace engine
