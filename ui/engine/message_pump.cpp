/*
 * Connects the message queue's wake descriptor to Qt's event loop through a notifier owned by
 * `parent`, which dispatches waiting messages.
 */
#include "ui/engine/message_pump.h"

#include <QSocketNotifier>

#include "platform/window_messages.h"

namespace platform {

void attachMessagePumpToQt(QObject* parent)
{
    auto* notifier = new QSocketNotifier(messageWakeDescriptor(), QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { dispatchPendingMessages(); });
}

}  // namespace platform
