#pragma once
// Every message box of the program and the library goes through here. A GUI installs a handler
// that shows a real box; without one the text goes to stderr and the answer is the safe one
// (OK for a notice, No or Cancel for a question). Tests install a recorder.

#include <functional>
#include <string>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

enum class MessageIcon { None, Information, Warning, Question, Error };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

// Results as the dialog ids of the original boxes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    std::string detail;  // shown below the text, e.g. the file and the system's reason
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

int showMessageBox(const std::string& text, const std::string& caption, MessageIcon icon = MessageIcon::None,
                   MessageButtons buttons = MessageButtons::Ok);
// The same with a detail; a box with a detail is also written to stderr when a GUI shows it, so
// the reason of a failure stays where scripts and bug reports can see it.
int showMessageBox(const MessageBoxRequest& request);

// Installs a handler and gives back the previous one (an empty handler restores stderr).
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// The answer the stderr fallback gives to a box with these buttons.
int defaultAnswer(MessageButtons buttons);

}  // namespace platform

#pragma GCC visibility pop
