#include "platform/message_box.h"

#include <cstdio>
#include <utility>

namespace platform {

namespace {
MessageBoxHandler& currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}
}  // namespace

int defaultAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return IDOK;
    case MessageButtons::OkCancel: return IDCANCEL;
    case MessageButtons::YesNo: return IDNO;
    case MessageButtons::YesNoCancel: return IDCANCEL;
    }
    return IDCANCEL;
}

int showMessageBox(const std::string& text, const std::string& caption, MessageIcon icon, MessageButtons buttons)
{
    MessageBoxRequest request{text, caption, icon, buttons};
    if (auto& handler = currentHandler())
        return handler(request);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return defaultAnswer(buttons);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}

}  // namespace platform
