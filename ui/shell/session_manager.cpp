#include "ui/shell/session_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "document/document.h"
#include "document/document_change.h"
#include "document/document_edit.h"
#include "document/playback.h"
#include "document/session.h"
#include "document/warnings.h"
#include "document/work_file.h"
#include "engine/pelosyn.h"
#include "ui/shell/command_table.h"
#include "ui/shell/nsm_client.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/terminate_watch.h"

namespace {

constexpr const char* ApplicationName = "Tarvenoli Professional";

// Tells the manager whenever the frame is shown or hidden, by the manager or otherwise.
class FrameShownWatch : public QObject {
public:
    FrameShownWatch(NsmClient& client, QWidget* frame) : client_(client)
    {
        if (!frame) return;
        frame->installEventFilter(this);
        client_.setGuiShown(frame->isVisible());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            client_.setGuiShown(static_cast<QWidget*>(watched)->isVisible());
        return false;
    }

private:
    NsmClient& client_;
};

void stopPlaying()
{
    Document& d = theDocument();
    if (d.session.IsPlaying) stopPlayback(d);
}

// The manager quits a client with SIGTERM, after a save when the user chose one: the program
// quits at once and asks nothing, whatever is unsaved.
void quitForManager()
{
    stopPlaying();
    QCoreApplication::exit(0);  // not quit(), which would close the frame and so ask
}

struct Session {
    explicit Session(std::unique_ptr<NsmClient> nsm)
        : client(std::move(nsm)),
          // Every change of Modified reaches the document's listeners.
          modified(theDocument().listeners,
                   [nsm = client.get()](const DocumentChange&) { nsm->setDirty(theDocument().session.Modified); }),
          frameShown(*client, theFrame()),
          terminate(quitForManager)
    {
        client->setDirty(theDocument().session.Modified);
    }
    std::unique_ptr<NsmClient> client;
    ScopedListener modified;
    FrameShownWatch frameShown;
    TerminateWatch terminate;
};
std::unique_ptr<Session> session;

// The session's file: loaded when it is there, else the empty document that Save will write.
std::string openSessionFile(const std::string& path)
{
    Document& d = theDocument();
    stopPlaying();
    if (std::filesystem::exists(path)) {
        WarningReport notice;
        if (ShowWarning(d, LoadWorkFile(d, path, &notice))) return "cannot load " + path;
        ShowLoadedDocument();
        ShowWarning(d, notice);
        return {};
    }
    markDocumentSaved(d);  // the manager decides; nothing to ask
    DispatchCommand(CMD_FILE_NEW);
    setDocumentPath(d, path);
    UpdateFrameTitle();
    if (ShowWarning(d, SaveWorkFile(d, path))) return "cannot write " + path;
    markDocumentSaved(d);
    return {};
}

std::string saveSessionFile()
{
    Document& d = theDocument();
    if (d.session.DocumentPath.empty()) return "no session file was opened";
    if (ShowWarning(d, SaveWorkFile(d, d.session.DocumentPath))) return "cannot write " + d.session.DocumentPath;
    markDocumentSaved(d);
    return {};
}

void showFrame(bool show)
{
    if (QWidget* frame = theFrame()) show ? frame->show() : frame->hide();
}

}  // namespace

bool startedBySessionManager()
{
    const char* url = std::getenv("NSM_URL");
    return url && *url;
}

void joinSessionManager()
{
    if (!startedBySessionManager()) return;
    const char* url = std::getenv("NSM_URL");
    NsmClient::Announcement announcement{ApplicationName,
                                         QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString()};
    auto client = NsmClient::connectTo(url, announcement, {openSessionFile, saveSessionFile, showFrame});
    if (!client) return;
    session = std::make_unique<Session>(std::move(client));
}

void leaveSessionManager() { session.reset(); }
