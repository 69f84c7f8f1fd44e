/*
 * Shows the patterns of a library file and lets the user copy one into the document or hear it
 * first. The library data lives in one state object for the run, which viewFile fills and refresh
 * shows. Importing and auditioning pass the same checks in canTakePattern and take the selected
 * row as the pattern. An audition plays from a scratch document at the library's timing, with the
 * mouse held by the stop button. However it ends, endAudition must run to give the engine the
 * document's timing back.
 */
#include "ui/windows/librarian_window.h"

#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPushButton>

#include "document/document.h"
#include "document/playback.h"
#include "document/warnings.h"
#include "engine/pelosyn.h"
#include "platform/message_box.h"
#include "ui/widgets/file_chooser.h"

namespace {

using namespace platform;

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
constexpr const char* LibrarianClassName = "Librarian";

constexpr ControlSpec LibrarianControls[] = {
    {"&View File", LibrarianWindow::ViewFileId, ButtonClass, Child | WS_GROUP | WS_TABSTOP, 115, 26, 49, 14},
    {"&Import", LibrarianWindow::ImportId, ButtonClass, Child | WS_TABSTOP, 115, 44, 49, 14},
    {"&Audition", LibrarianWindow::AuditionId, ButtonClass, Child | WS_TABSTOP, 115, 62, 49, 14},
    {"&Stop Audit.", LibrarianWindow::StopAuditId, ButtonClass, Child | WS_TABSTOP, 115, 80, 49, 14},
    {"", LibrarianWindow::ListId, "listbox", Child | LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER, 7, 19, 98,
     155, WS_EX_CLIENTEDGE},
    {"Division:", 11000, "static", Child, 115, 110, 25, 14},
    {"Beat/measure:", 11001, "static", Child, 115, 118, 45, 14},
    {"Total Patterns:", 11002, "static", Child, 115, 126, 55, 14},
    {"Drum Kit:", 11004, "static", Child, 115, 134, 35, 14},
    {"Tempo:", 11003, "static", Child, 115, 150, 25, 14},
    {"", LibrarianWindow::DivisionId, "static", Child | SS_RIGHT, 170, 110, 15, 14},
    {"", LibrarianWindow::BeatsId, "STATIC", Child | SS_RIGHT, 170, 118, 15, 14},
    {"", LibrarianWindow::PatternCountId, "STATIC", Child | SS_RIGHT, 170, 126, 15, 10},
    {"", LibrarianWindow::KitNameId, "STATIC", Child | SS_RIGHT, 140, 134, 45, 14},
    {"", LibrarianWindow::TempoId, "STATIC", Child | SS_CENTER | WS_BORDER, 170, 150, 15, 9},
};

// In layout units, like the control table; createLibrarianWindow turns them into pixels.
constexpr int WindowWidthUnits = 193;
constexpr int WindowHeightUnits = 188;

const FileChoice LibraryChoice{false, "View a Librarian", "Tarvenoli Professional file (*.rvx)", "*.rvx", "rvx", false};

}  // namespace

LibrarianState& theLibrarianState()
{
    // Created on the first call and kept until the program ends, so a loaded library outlives the
    // window that showed it.
    static LibrarianState library;
    return library;
}

LibrarianWindow::LibrarianWindow(WindowContext context, QWidget* parent)
    : AuxWindowContent(context, parent), library_(theLibrarianState())
{
    buildControls(LibrarianControls);
    list_ = controlById<QListWidget>(this, ListId);
    setListTabStops(list_, {5, 20});
    stopButton_ = controlById<QPushButton>(this, StopAuditId);
    // Lets eventFilter see the button's mouse release, which is where the capture ends.
    stopButton_->installEventFilter(this);
    // The engine's stop is broadcast to every window, so an audition stopped by anything but
    // "Stop Audit." is heard here too.
    receiver_ = registerWindowClass(LibrarianClassName, [this](uint32_t message, uintptr_t, intptr_t) {
        // The flag check keeps a stop of ordinary playback from resetting the timing here. The
        // callback holds this, so the destructor has to unregister it.
        if (message == WM_ENGINE_STOPPED && auditioning()) endAudition();
    });
}

LibrarianWindow::~LibrarianWindow()
{
    // The engine must not play the scratch document past its end.
    if (auditioning_ && document().session.IsPlaying) stopPlayback(context_.document);
    unregisterWindowClass(receiver_);
}

void LibrarianWindow::refresh()
{
    list_->clear();
    setListTabStops(list_, {5, 20});
    // The count comes from a file, so it is clamped before it bounds the walk through the names. A
    // negative count gives an empty list.
    const int count = std::clamp(library_.LibraryPatternCount, 0, MaxPatterns);
    for (int i = 0; i < count; ++i)
        list_->addItem(QString::asprintf("\t%2d.\t", i + 1) +
                       latin1(fixedText(library_.LibraryPatternNames[i], TitleSize)));
    // With no patterns the row is -1, meaning no selection.
    list_->setCurrentRow(count > 0 ? 0 : -1);
    controlById<QLabel>(this, DivisionId)->setText(QString::number(library_.LibraryDivision));
    controlById<QLabel>(this, BeatsId)->setText(QString::number(library_.LibraryBeatsPerMeasure));
    controlById<QLabel>(this, PatternCountId)->setText(QString::number(uint32_t(library_.LibraryPatternCount)));
    controlById<QLabel>(this, TempoId)->setText(QString::number(library_.LibraryTempo));
    controlById<QLabel>(this, KitNameId)->setText(latin1(fixedText(library_.LibraryKitName, KitNameSize)));
}

void LibrarianWindow::handleCommand(int commandId)
{
    switch (commandId) {
        case ViewFileId:
            viewFile();
            break;
        case ImportId:
            importPattern();
            break;
        case AuditionId:
            audition();
            break;
        case StopAuditId:
            stopAudit();
            break;
        default:
            break;
    }
}

void LibrarianWindow::viewFile()
{
    const auto path = chooseFile(this, LibraryChoice);
    // A cancelled chooser or a warning leaves the caption and the list as they were.
    if (!path || ShowWarning(context_.document, ViewLibraryFile(library_, *path))) return;
    // Keeps just the nine letters of "Librarian", so the name of an earlier file is replaced and
    // not added to: "Librarian: <no file>" becomes "Librarian - rock.rvx", and the next file
    // starts from "Librarian" again.
    setCaption(QString::asprintf("%s - %s", caption().left(9).toLatin1().constData(), FileNamePart(*path).c_str()));
    refresh();
}

// Shows the warning itself, so callers simply return on false. The library is checked first, so
// with none loaded a full document is not mentioned.
bool LibrarianWindow::canTakePattern()
{
    Document& d = context_.document;
    if (!library_.LibraryLoaded) {
        ShowWarning(d, WarningNoLibrary);
        return false;
    }
    if (patternsInUse(d) >= MaxPatterns) {
        ShowWarning(d, WarningLibraryFull);
        return false;
    }
    return true;
}

void LibrarianWindow::importPattern()
{
    Document& d = context_.document;
    // A request during playback is dropped without a message, and no warning from canTakePattern
    // appears either.
    if (d.session.IsPlaying || !canTakePattern()) return;
    bool rescale = false;
    // Either difference is enough to ask: 4 against 6 divisions asks even when the beats agree.
    // "OK" imports with rescaling, and anything else leaves the document alone. Equal grids import
    // without a question.
    if (d.values.Division != library_.LibraryDivision || d.values.BeatsPerMeasure != library_.LibraryBeatsPerMeasure) {
        if (showMessageBox("Divisions or Beat/Measure are different. Recalculate?", "Warning", MessageIcon::Question,
                           MessageButtons::OkCancel) != IDOK)
            return;
        rescale = true;
    }
    WarningReport warning;
    if (!importLibraryPattern(d, library_, list_->currentRow(), rescale, warning)) {
        ShowWarning(d, warning);
        return;
    }
    context_.commands.bringPatternListForward();
}

void LibrarianWindow::audition()
{
    Document& d = context_.document;
    if (d.session.IsPlaying || !canTakePattern()) return;
    WarningReport warning;
    // The null test comes first because the scratch document is dereferenced in the next operand.
    if (!scratch_ || !takeAuditionPattern(*scratch_, d, library_, list_->currentRow(), warning)) {
        ShowWarning(d, warning);
        return;
    }
    // Set before playback starts, since the stop message is ignored while the flag is false; a
    // stop that arrived early would otherwise leave the library's timing in force.
    auditioning_ = true;
    if (playAudition(d, *scratch_, library_.LibraryTempo, library_.LibraryDivision, library_.LibraryBeatsPerMeasure))
        captureMouse();
    else
        endAudition();
}

void LibrarianWindow::stopAudit()
{
    Document& d = context_.document;
    if (!d.session.IsPlaying) return;
    stopPlayback(d);
    endAudition();
}

// Running it twice does no harm, which matters because both stopAudit and the engine's stop
// message lead here: the flag is already clear, the same timing is set again and the capture is
// released only if held.
void LibrarianWindow::endAudition()
{
    Document& d = context_.document;
    auditioning_ = false;
    rvSetTiming(d.values.Tempo, d.values.Division);
    releaseCapture();
}

// While the button holds the grab, a click elsewhere in the program goes to it and not to the
// widget under the pointer.
void LibrarianWindow::captureMouse()
{
    stopButton_->setFocus();
    stopButton_->grabMouse();
}

void LibrarianWindow::releaseCapture()
{
    if (QWidget::mouseGrabber() == stopButton_) stopButton_->releaseMouse();
}

void LibrarianWindow::mousePressEvent(QMouseEvent* event)
{
    // Releasing the mouse drops the capture even if the audition is still running, so a press on
    // the window takes it again.
    if (document().session.IsPlaying && auditioning()) captureMouse();
    AuxWindowContent::mousePressEvent(event);
}

bool LibrarianWindow::eventFilter(QObject* watched, QEvent* event)
{
    // As a captured push button does, the button lets the mouse go when the button is released.
    if (watched == stopButton_ && event->type() == QEvent::MouseButtonRelease) releaseCapture();
    // The event is only observed here. The base class still decides on it, so the button can
    // complete its click.
    return AuxWindowContent::eventFilter(watched, event);
}

QMdiSubWindow* createLibrarianWindow(QMdiArea* client, const WindowContext& context)
{
    const int width = WindowWidthUnits * LayoutUnitX();
    const int height = WindowHeightUnits * LayoutUnitY();
    const int right = recordedClientRect().right;
    // Half the width is taken from the middle of the client area to centre the window: with right
    // 1000 and width 400, x is 500 - 200 = 300.
    return createAuxSubWindow(client, LibrarianClassName, new LibrarianWindow(context),
                              QStringLiteral("Librarian: <no file>"), right / 2 - width / 2, 10, width, height);
}
