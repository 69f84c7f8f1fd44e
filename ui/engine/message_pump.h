#pragma once
// Runs the posted window messages on the Qt thread of `parent` whenever some wait.

class QObject;

namespace platform {

void attachMessagePumpToQt(QObject* parent);

}  // namespace platform
