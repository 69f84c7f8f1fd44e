#pragma once
// The running program for the auxiliary-window tests: private settings naming the test
// recorder as output device, the frame with all its windows, scripted file choosers, a driver
// for modal dialogs and a recorder for message boxes.

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "document/document.h"
#include "gui_fixture.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/startup.h"
#include "support/test_support.h"
#include "ui/widgets/file_chooser.h"

namespace aux_test {

template <typename Content>
Content* auxContent(AuxWindow which)
{
    QMdiSubWindow* window = auxWindow(which);
    return window ? dynamic_cast<Content*>(window->widget()) : nullptr;
}

// Answers the file choosers in order; each answer is a path or nothing (Cancel).
class ScriptedChooser {
public:
    ScriptedChooser()
    {
        previous_ = setFileChooserHook([this](const FileChoice& choice) -> std::optional<std::string> {
            titles.push_back(choice.title.toStdString());
            if (answers.empty()) return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~ScriptedChooser() { setFileChooserHook(previous_); }
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> titles;

private:
    FileChooserHook previous_;
};

// Runs each handler on the next modal dialog that opens, in order.
class ModalDriver {
public:
    using Handler = std::function<void(QWidget* dialog)>;
    ModalDriver()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == last_ || handlers_.empty()) return;
            last_ = modal;
            ++seen;
            Handler handler = std::move(handlers_.front());
            handlers_.pop_front();
            handler(modal);
        });
        timer_.start(10);
    }
    void then(Handler handler) { handlers_.push_back(std::move(handler)); }
    // The dialog that is being handled may stay open and be handled again by the next handler.
    void forgetCurrent() { last_ = nullptr; }
    int seen = 0;

private:
    QTimer timer_;
    std::deque<Handler> handlers_;
    QPointer<QWidget> last_;  // dialogs on the stack may reuse an address
};

// The program with the real engine timer and no input device.
class Program : public RunningProgram {
public:
    Program() : RunningProgram(Options{false, false}) {}
};

// A document of `count` patterns titled "P1", "P2", ...
inline void makePatterns(Document& d, int count)
{
    for (int i = 0; i < count; ++i) setPatternTitle(d, i, "P" + std::to_string(i + 1));
    setPatternsInUse(d, count);
    d.session.NextPatternNumber = count + 1;
}

}  // namespace aux_test
