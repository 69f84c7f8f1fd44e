// The shell routines of the frame and its command handlers, and the process-wide objects that
// only ui/shell reaches.

#include <QMdiArea>

#include "document/document.h"
#include "engine/pelosyn.h"
#include "platform/message_box.h"
#include "ui/engine/control_table.h"
#include "ui/engine/name_text.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/recent_files.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/startup.h"
#include "ui/shell/work_file_commands.h"
#include "ui/shell/workspace_fit.h"

namespace {
Document* processDocument = nullptr;

constexpr const char* UntitledName = "<untitled>";

QString documentNameOrUntitled(const Document& d)
{
    const std::string_view name = fixedText(d.session.DocumentName, DocumentNameSize);
    return name.empty() ? QString::fromLatin1(UntitledName) : platform::nameText(name);
}
}  // namespace

bool allocateTheDocument()
{
    if (!processDocument) processDocument = allocateDocument();
    return processDocument != nullptr;
}

void freeTheDocument()
{
    freeDocument(processDocument);
    processDocument = nullptr;
}

Document& theDocument()
{
    allocateTheDocument();
    return *processDocument;
}

QWidget* theFrame() { return theFrameWindow(); }

QMdiArea* theMdiClient()
{
    FrameWindow* frame = theFrameWindow();
    return frame ? frame->mdiClient() : nullptr;
}

void UpdateFrameTitle()
{
    // The desktop's mark of unsaved changes after the name, where Qt puts it for [*].
    if (QWidget* frame = theFrame()) {
        // A name's own "[*]" doubled, which Qt shows as written.
        const QString name =
            documentNameOrUntitled(theDocument()).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
        frame->setWindowTitle(QStringLiteral("%1  - %2[*]").arg(QString::fromLatin1(FrameCaption), name));
        frame->setWindowModified(theDocument().session.Modified);
    }
}

bool AskSaveChanges(QWidget*)
{
    Document& d = theDocument();
    if (!d.session.Modified) return true;
    const QString text = QStringLiteral("Save changes to  %1?").arg(documentNameOrUntitled(d));
    const int answer = platform::showMessageBox(text.toStdString(), FrameCaption, platform::MessageIcon::Question,
                                                platform::MessageButtons::YesNoCancel);
    if (answer == platform::IDNO) return true;
    if (answer != platform::IDYES) return false;
    // The changes are only let go once they are on disk: a failed or cancelled save keeps the
    // caller from discarding them.
    return saveDocumentCommand();
}

void showDocumentAfresh()
{
    Document& d = theDocument();
    UpdateFrameTitle();
    CloseAllPatternWindows();
    if (ControlBar* bar = theControlBar()) bar->setTempoText(d.values.Tempo);
    rvSetTiming(d.values.Tempo, d.values.Division);
    // The document's first window as a first start opens it: in all the free workspace.
    if (QMdiSubWindow* first = CreatePatternWindow(1)) fillFreeWorkspace(first);
    bringAuxWindowForward(AuxWindow::PatternList);
}

void ShowLoadedDocument()
{
    showDocumentAfresh();
    rememberRecentFile(theDocument().session.DocumentPath);
}
