#pragma once
// SIGTERM as an event of the UI thread: while a watch lives, the signal no longer ends the
// process but calls the watch's action from the event loop (a session manager ends its clients
// so, and expects them to quit in good order).

#include <functional>
#include <memory>

class QSocketNotifier;

class TerminateWatch {
public:
    explicit TerminateWatch(std::function<void()> onTerminate);
    ~TerminateWatch();  // SIGTERM ends the process again
    TerminateWatch(const TerminateWatch&) = delete;
    TerminateWatch& operator=(const TerminateWatch&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
