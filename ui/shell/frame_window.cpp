/*
 * Builds the main window around an MDI client and connects the user, the document and the engine
 * to it. Document changes arrive through a listener and are passed on to the engine, the title,
 * the control bar and the pattern windows. Engine messages arrive through a registered window
 * class and move the play cursor, the read-outs and the song window. The control bar is handed
 * over after construction, so code that uses it first checks that it is there. Both directions
 * work on the one document held in the context.
 */
#include "ui/shell/frame_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include "document/document.h"
#include "document/playback.h"
#include "document/session.h"
#include "document/warnings.h"
#include "engine/pelosyn.h"
#include "engine/transport_follow.h"
#include "platform/message_box.h"
#include "ui/engine/control_table.h"
#include "ui/engine/message_pump.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/file_drop.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/workspace_fit.h"
#include "ui/widgets/resource_icons.h"
#include "ui/windows/song_window.h"

namespace {
// Set by the constructor and cleared by the destructor, so it is null outside the frame's
// lifetime. It does not own the frame.
FrameWindow* processFrame = nullptr;
constexpr const char* OutputLostText = "The MIDI output device went away while playing; playback has stopped.";

// Engine messages pack two 16-bit values into one parameter: 0x00030002 gives low word 2 and high
// word 3. The unsigned cast keeps a negative parameter from spreading its sign bit in the shift.
int lowWord(intptr_t value) { return int(uintptr_t(value) & 0xFFFF); }
int highWord(intptr_t value) { return int((uintptr_t(value) >> 16) & 0xFFFF); }
}  // namespace

FrameWindow* theFrameWindow() { return processFrame; }

// Sets the frame up in dependent steps: the MDI client exists before pattern windows are attached
// and its signal is connected, and both menus are built before one is shown. The engine's message
// handler comes near the end, when the members it uses are ready.
FrameWindow::FrameWindow(Document& document)
    : commands_{[](int commandId) { postFrameCommand(commandId); },
                [this](int patternNumber) { retrievePatternWindow(patternNumber); },
                [] { bringAuxWindowForward(AuxWindow::PatternList); }},
      context_{document, commands_},
      listening_(document.listeners, [this](const DocumentChange& change) { documentChanged(change); })
{
    processFrame = this;
    setObjectName(QString::fromLatin1(FrameClassName));
    setWindowTitle(QString::fromLatin1(FrameCaption));
    setWindowIcon(resourceIcon("AA_1"));
    auto* central = new QWidget(this);
    setCentralWidget(central);
    // The client and the bar are placed by hand, without a layout, so resizes of the central
    // widget must reach eventFilter.
    central->installEventFilter(this);
    mdiClient_ = new QMdiArea(central);
    mdiClient_->setObjectName(QStringLiteral("mdiclient"));
    // A window that lies partly outside the client can be scrolled to.
    mdiClient_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiClient_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    attachPatternWindows(mdiClient_, context_);
    platform::setLayoutUnits(platform::computeLayoutUnits(mdiClient_->font()));
    barHeight_ = ControlBar::barHeight();
    pattMenu_ = buildMenu(MenuKind::PattMenu, this);
    rvMenu_ = buildMenu(MenuKind::RvMenu, this);
    addFrameShortcuts(this);
    addTransportKeys();
    showMenuOf(MenuKind::RvMenu);
    // Activating a pattern window makes its pattern current and shows the pattern menu. Any other
    // window, or none, since Qt sends null when no window is active, brings back the other menu
    // and leaves the current pattern alone.
    connect(mdiClient_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (auto* pattern = qobject_cast<PatternSubWindow*>(window)) {
            setCurrentPattern(context_.document, pattern->content()->patternIndex());
            showMenuOf(MenuKind::PattMenu);
            if (controlBar_) controlBar_->showPattern(pattern->content()->patternNumber());
        } else {
            showMenuOf(MenuKind::RvMenu);
        }
    });
    setAcceptDrops(true);
    // The handle is kept because the destructor needs it to unregister; the handler captures this
    // frame.
    handle_ = platform::registerWindowClass(
        FrameClassName,
        [this](uint32_t message, uintptr_t wParam, intptr_t lParam) { handleEngineMessage(message, wParam, lParam); });
    platform::attachMessagePumpToQt(this);
    engine::applyFollowTransportSetting();
    armSongForTransport(context_.document);
}

void FrameWindow::addTransportKeys()
{
    // In every window of the frame and its prompts; a text field keeps its Space and a pattern
    // window with a selection its Escape (they take the keys before any shortcut).
    auto addKey = [this](Qt::Key key, void (*act)(Document&)) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(key));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(false);  // a held key plays or stops once
        connect(action, &QAction::triggered, this, [this, act] { act(context_.document); });
        addAction(action);
    };
    // Space toggles: it stops whatever is playing, or else plays the current pattern.
    addKey(Qt::Key_Space, [](Document& d) {
        if (d.session.IsPlaying)
            stopPlayback(d);
        else
            playPattern(d, currentPattern(d));
    });
    // An armed click prompt is left first, as Escape in the prompt itself does.
    addKey(Qt::Key_Escape, [](Document& d) {
        // When a click mode was cancelled, the second test is not reached, so playback goes on. It
        // takes another Escape to stop it.
        if (!cancelClickModes() && d.session.IsPlaying) stopPlayback(d);
    });
}

// Cuts the connections into the frame before the base class deletes the child widgets. Otherwise a
// window going away could call back into a partly destroyed frame.
FrameWindow::~FrameWindow()
{
    // Set first, so that a close event during teardown is accepted without the save question.
    destroying_ = true;
    detachPatternWindows();
    // Deleting windows can change the active one, and the handler for that uses members that may
    // already be gone.
    disconnect(mdiClient_, nullptr, this, nullptr);
    platform::unregisterWindowClass(handle_);
    if (processFrame == this) processFrame = nullptr;
}

// Brings a pattern's window forward: it is created if missing, restored if minimised, and
// otherwise activated. The number counts from 1.
void FrameWindow::retrievePatternWindow(int patternNumber)
{
    QMdiSubWindow* window = patternWindowOf(patternNumber);
    if (!window) {
        CreatePatternWindow(patternNumber);
        setCurrentPattern(context_.document, patternNumber - 1);
        if (controlBar_) controlBar_->showPattern(currentPattern(context_.document) + 1);
    } else if (window->isMinimized()) {
        window->showNormal();
    } else {
        mdiClient_->setActiveSubWindow(window);
    }
}

// Carries a document change over to whatever shows or plays it. The tests are independent, so a
// single change can pass several of them.
void FrameWindow::documentChanged(const DocumentChange& change)
{
    Document& d = context_.document;
    if (change.has(DocumentReplaced | ModifiedChanged)) UpdateFrameTitle();
    if (change.has(TempoChanged) && controlBar_) controlBar_->setTempoText(d.values.Tempo);
    if (change.has(TempoChanged | MeterChanged)) {
        // The engine takes the tempo with the division, the transport takes it with the beats per
        // measure, so a change of either kind updates both.
        rvSetTiming(d.values.Tempo, d.values.Division);
        engine::retimeTransport(d.values.Tempo, d.values.BeatsPerMeasure);
    }
    // The song that waits for the transport's start is the song as it is now.
    if (change.has(SongChanged | MeterChanged | ChannelChanged | DocumentReplaced) && !d.session.IsPlaying)
        armSongForTransport(d);
    // Windows beyond the new count have no pattern left. If the count falls from 5 to 4, window 5
    // is closed, and a current index of 4 becomes 3. With no pattern in use, the index is left as
    // it is.
    if (change.has(PatternCountChanged)) {
        const int used = patternsInUse(d);
        for (int number = used + 1; number <= MaxPatterns; ++number)
            if (QMdiSubWindow* window = patternWindowOf(number)) window->close();
        // An undone new pattern is not the current one any more.
        if (used > 0 && currentPattern(d) >= used) setCurrentPattern(d, used - 1);
    }
}

void FrameWindow::setControlBar(ControlBar* bar)
{
    controlBar_ = bar;
    // The bar gets its place at once, without waiting for the next resize.
    layoutChildren();
}

void FrameWindow::showMenuOf(MenuKind kind)
{
    // The check for an empty menu bar lets the first call through, even if shownMenu_ already has
    // this kind.
    if (kind == shownMenu_ && !menuBar()->actions().isEmpty()) return;
    shownMenu_ = kind;
    showMenu(menuBar(), kind == MenuKind::PattMenu ? pattMenu_ : rvMenu_);
}

// Places the bar across the top and the MDI client below it, then adjusts the windows inside.
void FrameWindow::layoutChildren()
{
    const QSize size = centralWidget()->size();
    const QSize before = mdiClient_->size();
    // Must be asked before the client's geometry changes, as filling is judged against the old
    // size.
    const std::vector<QMdiSubWindow*> filling = windowsFillingFreeWorkspace(mdiClient_);
    // A frame lower than the bar gives the client height 0 instead of a negative one: 20 high with
    // a bar of 40 would be -20.
    mdiClient_->setGeometry(0, barHeight_, size.width(), std::max(0, size.height() - barHeight_));
    // Only a client that became smaller can leave windows outside it, so growing moves none of
    // them here.
    if (mdiClient_->width() < before.width() || mdiClient_->height() < before.height()) {
        keepTitleBarsInside(mdiClient_);
        keepClearOfMinimised(mdiClient_);
    }
    // A window that filled the free workspace goes on filling it.
    for (QMdiSubWindow* window : filling) fillFreeWorkspace(window);
    if (controlBar_) controlBar_->setGeometry(0, 0, size.width(), barHeight_);
}

bool FrameWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes while minimised are ignored, so the windows are not squeezed into a size that nobody
    // sees. The event still goes on to the base class.
    if (watched == centralWidget() && event->type() == QEvent::Resize && !isMinimized()) layoutChildren();
    return QMainWindow::eventFilter(watched, event);
}

// Asks to save before anything is stopped, so a cancelled close leaves the frame open and playback
// running.
void FrameWindow::closeEvent(QCloseEvent* event)
{
    if (destroying_) {
        event->accept();
        return;
    }
    if (!AskSaveChanges(this)) {
        event->ignore();
        return;
    }
    Document& d = context_.document;
    if (d.session.IsPlaying) stopPlayback(d);
    event->accept();
    // Ends the event loop explicitly, without relying on this being the last visible window.
    QCoreApplication::quit();
}

void FrameWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppableFile(event->mimeData())) event->acceptProposedAction();
}

void FrameWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppableFile(event->mimeData())) event->acceptProposedAction();
}

void FrameWindow::dropEvent(QDropEvent* event)
{
    // Looked up again from the drop's own data; nothing is remembered from the drag events before
    // it.
    const std::optional<DroppedFile> file = droppableFile(event->mimeData());
    if (!file) return;
    event->acceptProposedAction();
    // After the drag has ended: opening may ask questions in boxes of its own.
    QMetaObject::invokeMethod(
        this, [dropped = *file] { takeDroppedFile(dropped); }, Qt::QueuedConnection);
}

// Sorts the engine's messages to their handlers; unknown ones are ignored. The parameters are
// packed differently for each message, so each case unpacks its own. The output device is checked
// on beats and steps, so its loss is noticed while playback is sending them.
void FrameWindow::handleEngineMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
        case WM_ENGINE_BEAT:
            engineBeat(lParam);
            watchOutputDevice();
            break;
        case WM_ENGINE_NOTE:
            engineNote(wParam, lParam);
            break;
        case WM_ENGINE_STEP:
            MovePlayCursor(lowWord(lParam), highWord(lParam));
            watchOutputDevice();
            break;
        case WM_ENGINE_STOPPED:
            engineStopped();
            break;
        case engine::WM_ENGINE_TRANSPORT:
            transportMoved(wParam, lParam);
            break;
        default:
            break;
    }
}

// The low word holds the beat and the high word the pattern number. The play icon alternates with
// each beat.
void FrameWindow::engineBeat(intptr_t lParam)
{
    Document& d = context_.document;
    const int beat = lowWord(lParam);
    beatBlink_ = !beatBlink_;
    if (controlBar_) {
        controlBar_->showBeat(unsigned(beat), unsigned(highWord(lParam)));
        controlBar_->showPlayIcon(beatBlink_ ? ControlBar::PlayIcon::Play2 : ControlBar::PlayIcon::Play1);
    }
    // Tested before the line below arms it, so the last beat of a measure never advances the song
    // itself. With 4 beats per measure, beat 4 arms it, and the next beat message sends the
    // advance and disarms it.
    if (songAdvanceArmed_ && d.session.SongFollow) {
        sendAuxCommand(AuxWindow::Song, WM_SONG_ADVANCE);
        songAdvanceArmed_ = false;
    }
    if (beat == d.values.BeatsPerMeasure) songAdvanceArmed_ = true;
}

void FrameWindow::engineNote(uintptr_t wParam, intptr_t lParam)
{
    const Document& d = context_.document;
    // The key in the low word is turned into the document's line for it before the note is
    // recorded.
    RecordNote(lineOfKey(d, lowWord(lParam)), int(wParam), highWord(lParam));
}

void FrameWindow::watchOutputDevice()
{
    Document& d = context_.document;
    if (!d.session.IsPlaying || !outputWatch_.lostSinceStart()) return;
    // Stopped before the box opens, so playback does not go on behind the message while it waits
    // for an answer.
    stopPlayback(d);
    platform::showMessageBox(OutputLostText, FrameCaption, platform::MessageIcon::Warning);
}

void FrameWindow::engineStopped()
{
    Document& d = context_.document;
    outputWatch_.playbackStopped();
    // An advance still waiting from a measure's last beat must not carry over into the next
    // playback.
    songAdvanceArmed_ = false;
    // Kept until the end, so the song window is marked only after the read-outs are reset and the
    // old play cursor is erased. A negative value marks nothing.
    const int restartedFrom = transportFollower_.playbackStopped(d);
    if (controlBar_) controlBar_->resetReadOuts();
    if (d.session.UnknownKeyFlag) ShowWarning(d, WarningUnknownKeys);
    ErasePlayCursor();
    showSongStartedFrom(restartedFrom);
}

// The low 8 bits of wParam hold the kind of change and the bits above them a value: 0x0203 is kind
// 3 with value 2. For a tempo change, lParam is the tempo, which is written to the field only and
// not to the document.
void FrameWindow::transportMoved(uintptr_t wParam, intptr_t lParam)
{
    const auto change = platform::TransportChange(wParam & 0xFF);
    // While following, the master's tempo is the one that plays.
    if (change == platform::TransportChange::Tempo && controlBar_) controlBar_->setTempoText(int(lParam));
    showSongStartedFrom(transportFollower_.transportMoved(context_.document, change, int32_t(wParam >> 8), lParam));
}

void FrameWindow::showSongStartedFrom(int entry)
{
    QMdiSubWindow* window = auxWindow(AuxWindow::Song);
    // A closed song window or a negative entry is ignored; entry 0 is a valid start.
    if (auto* song = window ? qobject_cast<SongWindow*>(window->widget()) : nullptr; song && entry >= 0)
        song->showPlayingFrom(entry);
}
