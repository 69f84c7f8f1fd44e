/*
 * Carries SIGTERM from the signal handler to the event loop: the handler adds to an eventfd, and
 * its notifier runs the action from the loop. The descriptor is kept when a watch ends, and a
 * later watch uses it again.
 */
#include "ui/shell/terminate_watch.h"

#include <QSocketNotifier>

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

int signalled = -1;  // the eventfd the handler writes; only an eventfd write is safe in a handler

void onSignal(int)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(signalled, &one, sizeof one);
}

void setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

TerminateWatch::TerminateWatch(std::function<void()> onTerminate)
{
    if (signalled < 0) signalled = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without a descriptor the handler is not installed, and SIGTERM keeps its present effect.
    if (signalled < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(signalled, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [onTerminate = std::move(onTerminate)] {
                         uint64_t count = 0;
                         // Reading resets the counter, so signals that pile up lead to one call.
                         if (read(signalled, &count, sizeof count) == sizeof count && onTerminate) onTerminate();
                     });
    setHandler(onSignal);
}

TerminateWatch::~TerminateWatch()
{
    if (notifier_) setHandler(SIG_DFL);
}
