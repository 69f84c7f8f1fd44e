#include "platform/window_messages.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "platform/bounded_queue.h"

namespace platform {
namespace {

constexpr int MaxWindowClasses = 31;
constexpr size_t NameWords = 8;  // class names up to 63 characters
constexpr size_t QueueCapacity = 4096;

// A slot's sequence is odd while a class is registered in it and grows with every change, so
// a handle (slot and sequence) of an unregistered window never matches a later registration.
struct ClassSlot {
    std::atomic<uint32_t> sequence{0};
    std::array<std::atomic<uint64_t>, NameWords> name{};
};

struct PostedMessage {
    WindowHandle window = NoWindow;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

struct Registry {
    std::array<ClassSlot, MaxWindowClasses> slots;
    std::array<MessageHandler, MaxWindowClasses> handlers;  // receiver thread only
    BoundedQueue<PostedMessage, QueueCapacity> queue;
    std::atomic<uint64_t> dropped{0};
    int wakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Set by the first post since the receiver last looked at the queue: the posts after it need
    // no system call, the receiver is woken already.
    std::atomic<bool> wakePending{false};
};

// Never destroyed: a timer thread may still post while the process exits.
Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

using PackedName = std::array<uint64_t, NameWords>;

// Names too long for a slot are not packable.
bool packName(std::string_view name, PackedName& packed)
{
    if (name.size() >= NameWords * sizeof(uint64_t)) return false;
    char bytes[NameWords * sizeof(uint64_t)] = {};
    std::memcpy(bytes, name.data(), name.size());
    std::memcpy(packed.data(), bytes, sizeof(bytes));
    return true;
}

WindowHandle makeHandle(int slot, uint32_t sequence)
{
    return static_cast<WindowHandle>(((sequence >> 1) & 0x3FFFFFF) * 32 + static_cast<uint32_t>(slot) + 1);
}

// The slot of a live handle, or -1.
int liveSlot(WindowHandle window)
{
    if (window <= 0) return -1;
    int slot = static_cast<int>(window % 32) - 1;
    if (slot < 0 || slot >= MaxWindowClasses) return -1;
    uint32_t sequence = registry().slots[slot].sequence.load(std::memory_order_acquire);
    if ((sequence & 1) == 0 || makeHandle(slot, sequence) != window) return -1;
    return slot;
}

bool slotHoldsName(ClassSlot& slot, const PackedName& packed, uint32_t& sequence)
{
    sequence = slot.sequence.load(std::memory_order_acquire);
    if ((sequence & 1) == 0) return false;
    for (size_t i = 0; i < NameWords; ++i) {
        // Acquire keeps the sequence re-read below after the name reads.
        if (slot.name[i].load(std::memory_order_acquire) != packed[i]) return false;
    }
    return slot.sequence.load(std::memory_order_relaxed) == sequence;
}

void wakeReceiver()
{
    if (registry().wakePending.exchange(true, std::memory_order_acq_rel)) return;
    uint64_t one = 1;
    // Non-blocking; a full counter still leaves the descriptor readable.
    [[maybe_unused]] ssize_t written = write(registry().wakeDescriptor, &one, sizeof(one));
}

}  // namespace

WindowHandle registerWindowClass(std::string_view className, MessageHandler handler)
{
    PackedName packed{};
    if (className.empty() || !handler || !packName(className, packed) || findWindow(className) != NoWindow)
        return NoWindow;
    Registry& r = registry();
    for (int i = 0; i < MaxWindowClasses; ++i) {
        ClassSlot& slot = r.slots[i];
        uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
        if (sequence & 1) continue;
        // Publishing a new name: mark the slot as changing (even, new value), write, then go live.
        // Release on each name word keeps the "changing" mark visible before it.
        slot.sequence.store(sequence + 2, std::memory_order_relaxed);
        for (size_t w = 0; w < NameWords; ++w) slot.name[w].store(packed[w], std::memory_order_release);
        r.handlers[i] = std::move(handler);
        slot.sequence.store(sequence + 3, std::memory_order_release);
        return makeHandle(i, sequence + 3);
    }
    return NoWindow;
}

void unregisterWindowClass(WindowHandle window)
{
    int slot = liveSlot(window);
    if (slot < 0) return;
    Registry& r = registry();
    r.slots[slot].sequence.fetch_add(1, std::memory_order_acq_rel);
    r.handlers[slot] = nullptr;
}

WindowHandle findWindow(std::string_view className)
{
    PackedName packed{};
    if (!packName(className, packed)) return NoWindow;
    Registry& r = registry();
    for (int i = 0; i < MaxWindowClasses; ++i) {
        uint32_t sequence = 0;
        if (slotHoldsName(r.slots[i], packed, sequence)) return makeHandle(i, sequence);
    }
    return NoWindow;
}

bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (liveSlot(window) < 0) return false;
    Registry& r = registry();
    if (!r.queue.push(PostedMessage{window, message, wParam, lParam})) {
        r.dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    wakeReceiver();
    return true;
}

void broadcastMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Registry& r = registry();
    for (int i = 0; i < MaxWindowClasses; ++i) {
        uint32_t sequence = r.slots[i].sequence.load(std::memory_order_acquire);
        if (sequence & 1) postMessage(makeHandle(i, sequence), message, wParam, lParam);
    }
}

int dispatchPendingMessages()
{
    Registry& r = registry();
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = read(r.wakeDescriptor, &count, sizeof(count));
    // After the read: a post from here on wakes the receiver again, and one before it is in the
    // queue read below (the exchange reads the post's own).
    r.wakePending.exchange(false, std::memory_order_acq_rel);
    // Messages posted by the handlers themselves wait for the next round.
    int ran = 0;
    for (size_t i = 0; i < QueueCapacity; ++i) {
        auto posted = r.queue.pop();
        if (!posted) return ran;
        int slot = liveSlot(posted->window);
        if (slot < 0) continue;                     // the window went away after the post
        MessageHandler handler = r.handlers[slot];  // a handler may unregister its own window
        handler(posted->message, posted->wParam, posted->lParam);
        ++ran;
    }
    wakeReceiver();
    return ran;
}

int messageWakeDescriptor() { return registry().wakeDescriptor; }

uint64_t droppedMessageCount() { return registry().dropped.load(std::memory_order_relaxed); }

}  // namespace platform
