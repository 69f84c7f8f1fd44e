#include "ui/shell/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>

#include <cstdio>
#include <memory>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/playback.h"
#include "document/recovery_file.h"
#include "document/session.h"
#include "document/warnings.h"
#include "document/work_file.h"
#include "drumkit/default_kit.h"
#include "engine/pelosyn.h"
#include "platform/message_box.h"
#include "platform/midi_services.h"
#include "platform/settings_store.h"
#include "ui/shell/aux_windows.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/session_manager.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/terminate_watch.h"
#include "ui/shell/workspace_fit.h"
#include "ui/widgets/glimbutton.h"
#include "ui/widgets/splash_screen.h"

namespace {

constexpr int SplashSeconds = 3;
constexpr const char* RestoreText =
    "The program was ended with unsaved changes, which were kept. Restore them now? (No discards them.)";
constexpr const char* BuiltInSynthesizerText =
    "No MIDI device was chosen yet: playing through the built-in synthesizer. Choose another with Midi "
    "Configure.";

QMessageBox::Icon qtIcon(platform::MessageIcon icon)
{
    switch (icon) {
        case platform::MessageIcon::None:
            return QMessageBox::NoIcon;
        case platform::MessageIcon::Information:
            return QMessageBox::Information;
        case platform::MessageIcon::Warning:
            return QMessageBox::Warning;
        case platform::MessageIcon::Question:
            return QMessageBox::Question;
        case platform::MessageIcon::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Every box of the program and the library as a Qt message box over the active window.
int showQtMessageBox(const platform::MessageBoxRequest& request)
{
    using Button = QMessageBox::StandardButton;
    QMessageBox::StandardButtons buttons = Button::Ok;
    switch (request.buttons) {
        case platform::MessageButtons::Ok:
            buttons = Button::Ok;
            break;
        case platform::MessageButtons::OkCancel:
            buttons = Button::Ok | Button::Cancel;
            break;
        case platform::MessageButtons::YesNo:
            buttons = Button::Yes | Button::No;
            break;
        case platform::MessageButtons::YesNoCancel:
            buttons = Button::Yes | Button::No | Button::Cancel;
            break;
    }
    QMessageBox box(qtIcon(request.icon), QString::fromUtf8(request.caption), QString::fromUtf8(request.text), buttons,
                    QApplication::activeWindow());
    if (!request.detail.empty()) box.setInformativeText(QString::fromUtf8(request.detail));
    switch (box.exec()) {
        case Button::Ok:
            return platform::IDOK;
        case Button::Yes:
            return platform::IDYES;
        case Button::No:
            return platform::IDNO;
        default:
            return platform::IDCANCEL;
    }
}

void recordMdiClientRect(QMdiArea* client)
{
    const QPoint topLeft = client->mapToGlobal(QPoint(0, 0));
    recordClientRect({topLeft.x(), topLeft.y(), topLeft.x() + client->width(), topLeft.y() + client->height()});
}

// A first start asks for the devices. A session manager waits for the announce, which must not
// wait for the user: there the built-in synthesizer plays, and the status bar says so.
void chooseFirstDevices(FrameWindow& frame)
{
    if (platform::settingsKeyExists(platform::MidiSettingsKey)) return;
    if (!startedBySessionManager()) {
        rvConfigure();
        return;
    }
    platform::writeSetting(platform::MidiSettingsKey, "Output", platform::SynthesizerProductName);
    frame.statusBar()->showMessage(QString::fromUtf8(BuiltInSynthesizerText));
}

// SIGTERM outside a session (a shutdown or logout script): the program quits at once and asks
// nothing, and what is unsaved goes to the recovery file for the next start.
std::unique_ptr<TerminateWatch> terminateWatch;

void quitKeepingChanges()
{
    Document& d = theDocument();
    if (d.session.IsPlaying) stopPlayback(d);
    if (d.session.Modified) {
        if (const WarningReport kept = saveRecoveryFile(d))
            std::fprintf(stderr, "vamelko: unsaved changes could not be kept: %s\n", kept.detail.c_str());
    }
    QCoreApplication::exit(0);  // not quit(), which would close the frame and so ask
}

// What the last run kept when it was ended; true when it is the document now.
bool offerRecoveredChanges(Document& d)
{
    if (!recoveryFileExists()) return false;
    if (platform::showMessageBox(RestoreText, FrameCaption, platform::MessageIcon::Question,
                                 platform::MessageButtons::YesNo) != platform::IDYES) {
        discardRecoveryFile();
        return false;
    }
    WarningReport notice;
    if (ShowWarning(d, restoreRecoveryFile(d, &notice))) return false;
    ShowLoadedDocument();
    ShowWarning(d, notice);
    return true;
}

}  // namespace

void installQtMessageBoxes() { platform::setMessageBoxHandler(showQtMessageBox); }

FrameWindow* startProgram(const std::string& fileName)
{
    if (!allocateTheDocument()) {
        platform::showMessageBox("Failed in Memory Allocation for Songs!", "Error");
        return nullptr;
    }
    registerGlimbuttonClass();

    auto* frame = new FrameWindow(theDocument());
    auto* bar = new ControlBar(frame->centralWidget(), theDocument());
    bar->setObjectName(QStringLiteral("ControlBar"));
    frame->setControlBar(bar);

    Document& d = theDocument();
    std::vector<WarningReport> kitWarnings;
    LoadDefaultKit(d, kitWarnings);
    for (const WarningReport& warning : kitWarnings) ShowWarning(d, warning);
    // The titles and the key table need setting up even when no kit could be read.
    InitDocument(d);

    showSplashScreen(frame->mdiClient(), SplashSeconds);
    // Maximised also where no window manager maximises it.
    if (QScreen* screen = frame->screen()) frame->setGeometry(screen->availableGeometry());
    frame->showMaximized();
    bar->raise();
    bar->show();
    recordMdiClientRect(frame->mdiClient());

    QMdiSubWindow* first = CreatePatternWindow(d.session.NextPatternNumber);
    setOpenPatternWindows(d, 1);
    countInFirstPattern(d);
    createAuxWindows(frame->mdiClient(), frame->windowContext());
    // The minimised windows made after it leave pattern 1 the one to work in, in all the room
    // they leave free.
    if (first) {
        QCoreApplication::sendPostedEvents(frame->mdiClient());
        fillFreeWorkspace(first);
        frame->mdiClient()->setActiveSubWindow(first);
    }

    chooseFirstDevices(*frame);
    UpdateFrameTitle();
    // A session manager decides what its clients open and when they end.
    const bool managed = startedBySessionManager();
    const bool recovered = !managed && offerRecoveredChanges(d);
    WarningReport notice;
    if (!recovered && !fileName.empty() && !ShowWarning(d, LoadWorkFile(d, fileName, &notice))) {
        ShowLoadedDocument();
        ShowWarning(d, notice);
    }
    joinSessionManager();
    if (!managed) terminateWatch = std::make_unique<TerminateWatch>(quitKeepingChanges);
    return frame;
}

void shutDownProgram()
{
    terminateWatch.reset();
    leaveSessionManager();
    // The engine reads the document blocks until it has stopped.
    stopPlayback(theDocument());
    delete theFrameWindow();
    freeTheDocument();
}
