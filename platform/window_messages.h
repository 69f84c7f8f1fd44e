#pragma once
// The only way the engine reaches the program. A window class registers a receiver under its
// class name; the engine finds it by name and posts numbered messages to it. Posting writes
// into a fixed-size lock-free queue and wakes the receiver's thread; it never allocates, locks
// or blocks, so the timer and MIDI input threads may post. A full queue drops the message and
// counts it. On the receiver's thread each message becomes one call of its handler.

#include <cstdint>
#include <functional>
#include <string_view>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

using WindowHandle = int32_t;  // 0: no window
constexpr WindowHandle NoWindow = 0;

using MessageHandler = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

// UI thread. Registers a receiver for a class name; the handler runs on the thread that calls
// dispatchPendingMessages (the Qt integration does that when the wake-up descriptor fires).
WindowHandle registerWindowClass(std::string_view className, MessageHandler handler);
void unregisterWindowClass(WindowHandle window);

// Any thread, never blocks: the registered window of that class, or NoWindow.
WindowHandle findWindow(std::string_view className);
// Any thread, never blocks: false when the window does not exist or the queue is full.
bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Posts to every registered window.
void broadcastMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

// Receiver side: runs the handlers of every queued message; returns how many ran.
int dispatchPendingMessages();
// A descriptor that becomes readable when messages wait (an eventfd).
int messageWakeDescriptor();
// Messages dropped because the queue was full.
uint64_t droppedMessageCount();

}  // namespace platform

#pragma GCC visibility pop
