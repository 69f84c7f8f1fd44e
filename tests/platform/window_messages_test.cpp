/*
 * Exercises a queue that carries messages to named windows, each of them a name registered with a
 * handler. postMessage queues a message and makes the wake descriptor readable; the handlers run
 * later, inside dispatchPendingMessages, on the thread that calls it. The fixture's add registers
 * a window whose handler appends to a vector owned by the test, which needs no lock because only
 * the dispatching thread touches it. Windows have to be unregistered before those vectors are used
 * again by a leftover message.
 */
#include "platform/window_messages.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace platform;

struct Received {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// A window class of its own per test, unregistered (and its queue drained) at the end.
class WindowMessagesTest : public ::testing::Test {
protected:
    // The handlers refer to vectors local to the test body, which are gone by now. Unregistering
    // first means that the messages drained afterwards find no handler to run.
    void TearDown() override
    {
        for (WindowHandle window : windows_) unregisterWindowClass(window);
        dispatchPendingMessages();
    }

    // The vector must live as long as messages may be dispatched to the window. A refused
    // registration is passed back but not remembered for TearDown.
    WindowHandle add(std::string_view name, std::vector<Received>& into)
    {
        WindowHandle window = registerWindowClass(name, [&into](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            into.push_back({message, wParam, lParam});
        });
        if (window != NoWindow) windows_.push_back(window);
        return window;
    }

    std::vector<WindowHandle> windows_;
};

bool wakeDescriptorReadable()
{
    pollfd descriptor{messageWakeDescriptor(), POLLIN, 0};
    // A timeout of 0 only looks at the descriptor and returns 1 when it is readable.
    return poll(&descriptor, 1, 0) == 1;
}

TEST_F(WindowMessagesTest, PostedMessageReachesTheHandlerOnDispatch)
{
    std::vector<Received> received;
    WindowHandle frame = add("Vamelko", received);
    ASSERT_NE(frame, NoWindow);
    EXPECT_EQ(findWindow("Vamelko"), frame);
    // Names match as a whole: neither a shorter nor a longer one finds the window.
    EXPECT_EQ(findWindow("Vamelk"), NoWindow);
    EXPECT_EQ(findWindow("Vamelko2"), NoWindow);

    EXPECT_FALSE(wakeDescriptorReadable());
    ASSERT_TRUE(postMessage(frame, 1227, 5, -1));
    EXPECT_TRUE(wakeDescriptorReadable());
    EXPECT_TRUE(received.empty());  // nothing runs on the posting thread
    EXPECT_EQ(dispatchPendingMessages(), 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, 1227u);
    EXPECT_EQ(received[0].wParam, 5u);
    EXPECT_EQ(received[0].lParam, -1);
    // Dispatching also clears the wake-up; otherwise a loop polling the descriptor would spin on
    // an empty queue.
    EXPECT_FALSE(wakeDescriptorReadable());
    EXPECT_EQ(dispatchPendingMessages(), 0);
}

TEST_F(WindowMessagesTest, RegistrationRules)
{
    std::vector<Received> received;
    ASSERT_NE(add("Pattern child", received), NoWindow);
    EXPECT_EQ(add("Pattern child", received), NoWindow) << "a class name is registered once";
    EXPECT_EQ(add("", received), NoWindow);
    // 63 characters is the longest name accepted, so 64 fails.
    EXPECT_EQ(add(std::string(64, 'x'), received), NoWindow);
    EXPECT_NE(add(std::string(63, 'x'), received), NoWindow);
    EXPECT_EQ(registerWindowClass("No handler", nullptr), NoWindow);
}

TEST_F(WindowMessagesTest, MessagesToAbsentOrUnregisteredWindowsAreDropped)
{
    std::vector<Received> received;
    EXPECT_FALSE(postMessage(NoWindow, 1225, 0, 0));
    EXPECT_FALSE(postMessage(findWindow("Vamelko"), 1225, 0, 0));

    WindowHandle frame = add("Vamelko", received);
    ASSERT_TRUE(postMessage(frame, 1225, 1, 2));
    unregisterWindowClass(frame);
    EXPECT_EQ(findWindow("Vamelko"), NoWindow);
    EXPECT_FALSE(postMessage(frame, 1225, 1, 2));
    // The one queued before the window went is not delivered to a later window of that name.
    WindowHandle again = add("Vamelko", received);
    ASSERT_NE(again, NoWindow);
    // The new registration gets a different handle, which keeps messages for the old window apart
    // from it.
    EXPECT_NE(again, frame);
    // A dropped message does not count as dispatched.
    EXPECT_EQ(dispatchPendingMessages(), 0);
    EXPECT_TRUE(received.empty());
}

TEST_F(WindowMessagesTest, BroadcastReachesEveryRegisteredWindow)
{
    std::vector<Received> frame, song, list;
    add("Vamelko", frame);
    add("Song child", song);
    add("Pattern list", list);
    broadcastMessage(2980, 0, 0);
    // One broadcast becomes one message for each of the three windows.
    EXPECT_EQ(dispatchPendingMessages(), 3);
    for (auto* into : {&frame, &song, &list}) {
        ASSERT_EQ(into->size(), 1u);
        EXPECT_EQ((*into)[0].message, 2980u);
    }
}

TEST_F(WindowMessagesTest, FullQueueDropsAndCounts)
{
    std::vector<Received> received;
    WindowHandle frame = add("Vamelko", received);
    // The counter is a running total, so only its growth during this test is compared.
    uint64_t droppedBefore = droppedMessageCount();
    int accepted = 0;
    for (int i = 0; i < 10000; ++i) accepted += postMessage(frame, 1227, static_cast<uintptr_t>(i), 0) ? 1 : 0;
    ASSERT_LT(accepted, 10000);
    // Each refused post must raise the counter by exactly one: if 4000 were accepted, 6000 would
    // be counted.
    EXPECT_EQ(droppedMessageCount() - droppedBefore, static_cast<uint64_t>(10000 - accepted));
    int ran = 0;
    while (int n = dispatchPendingMessages()) ran += n;
    EXPECT_EQ(ran, accepted);
    ASSERT_EQ(received.size(), static_cast<size_t>(accepted));
    // Nothing is dispatched during the posting, so once the queue is full it stays full, and the
    // accepted posts are the first ones, 0 to accepted - 1.
    for (int i = 0; i < accepted; ++i) EXPECT_EQ(received[i].wParam, static_cast<uintptr_t>(i)) << "in order";
    EXPECT_TRUE(postMessage(frame, 1227, 0, 0)) << "room again after dispatch";
}

TEST_F(WindowMessagesTest, HandlerMayUnregisterItsOwnWindow)
{
    int calls = 0;
    // Declared before the handler, which captures it by reference because the handle is known only
    // after registration.
    WindowHandle window = NoWindow;
    window = registerWindowClass("Closing", [&](uint32_t, uintptr_t, intptr_t) {
        ++calls;
        unregisterWindowClass(window);
    });
    ASSERT_NE(window, NoWindow);
    postMessage(window, 1, 0, 0);
    postMessage(window, 2, 0, 0);
    // Two messages are queued, but the first call unregisters the window, so the second is dropped
    // and not counted.
    EXPECT_EQ(dispatchPendingMessages(), 1);
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowMessagesTest, PostsFromManyThreadsArriveWhole)
{
    std::vector<Received> received;
    ASSERT_NE(add("Vamelko", received), NoWindow);
    constexpr int Threads = 4;
    constexpr int PerThread = 2000;
    std::atomic<int> accepted{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                // Found afresh each time, as the engine does.
                WindowHandle target = findWindow("Vamelko");
                while (!postMessage(target, 1226, static_cast<uintptr_t>(t), i)) std::this_thread::yield();
                // Reached only after the post was accepted; a full queue makes the poster yield
                // and try again.
                ++accepted;
            }
        });
    }
    // The joining is left to a separate thread so that this one can keep dispatching. If it joined
    // the posters itself, they could wait forever for room in a full queue.
    std::thread watcher([&] {
        for (auto& poster : posters) poster.join();
        done = true;
    });
    while (!done.load() || received.size() < static_cast<size_t>(Threads * PerThread)) {
        pollfd descriptor{messageWakeDescriptor(), POLLIN, 0};
        // The 10 ms limit lets the loop look at done again even when no message wakes it.
        poll(&descriptor, 1, 10);
        dispatchPendingMessages();
        if (done.load() && received.size() >= static_cast<size_t>(accepted.load())) break;
    }
    watcher.join();
    ASSERT_EQ(received.size(), static_cast<size_t>(Threads * PerThread));
    // Holds the next number expected from each poster: wParam names the poster and lParam runs
    // from 0 to 1999.
    std::vector<intptr_t> next(Threads, 0);
    for (const Received& r : received) {
        ASSERT_LT(r.wParam, static_cast<uintptr_t>(Threads));
        EXPECT_EQ(r.lParam, next[r.wParam]++) << "each poster's messages stay in order";
    }
}

TEST_F(WindowMessagesTest, FindWindowRacesRegistrationSafely)
{
    std::atomic<bool> stop{false};
    std::atomic<int> foundWrong{0};
    std::thread finder([&] {
        while (!stop.load()) {
            WindowHandle found = findWindow("Flicker A");
            WindowHandle other = findWindow("Flicker B");
            // The loop below registers one name at a time, so the same handle for both names would
            // mean that a lookup matched the wrong one.
            if (found != NoWindow && found == other) ++foundWrong;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        auto noop = [](uint32_t, uintptr_t, intptr_t) {};
        // Odd rounds use A and even rounds B, each unregistered before the next, so the finder
        // keeps meeting windows that come and go.
        WindowHandle a = registerWindowClass(i % 2 ? "Flicker A" : "Flicker B", noop);
        unregisterWindowClass(a);
    }
    stop = true;
    finder.join();
    EXPECT_EQ(foundWrong.load(), 0);
}

}  // namespace
