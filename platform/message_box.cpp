/*
 * Both ways of asking for a box end in one request, which goes to a single process-wide handler;
 * while that is empty, the buttons alone decide the answer. Nothing here locks the handler, so it
 * must not be replaced while another thread shows a box.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <utility>

namespace platform {

namespace {
// Built on first use, so a box shown during static initialisation still finds a valid, empty
// handler.
MessageBoxHandler& currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}
}  // namespace

int defaultAnswer(MessageButtons buttons)
{
    switch (buttons) {
        case MessageButtons::Ok:
            return IDOK;
        case MessageButtons::OkCancel:
            return IDCANCEL;
        case MessageButtons::YesNo:
            return IDNO;
        case MessageButtons::YesNoCancel:
            return IDCANCEL;
    }
    // Reached only by a value outside the enumerators.
    return IDCANCEL;
}

int showMessageBox(const std::string& text, const std::string& caption, MessageIcon icon, MessageButtons buttons)
{
    return showMessageBox(MessageBoxRequest{text, caption, icon, buttons, {}});
}

int showMessageBox(const MessageBoxRequest& request)
{
    auto& handler = currentHandler();
    if (!handler || !request.detail.empty()) {
        if (request.detail.empty())
            std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        else
            std::fprintf(stderr, "%s: %s (%s)\n", request.caption.c_str(), request.text.c_str(),
                         request.detail.c_str());
    }
    return handler ? handler(request) : defaultAnswer(request.buttons);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}

}  // namespace platform
