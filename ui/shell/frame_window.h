#pragma once
// The frame window "Vamelko": the MDI client, the control bar across its top, the two menus and
// the engine's progress messages.

#include <QMainWindow>

#include <cstdint>

#include "document/document_change.h"
#include "document/transport_follower.h"
#include "platform/window_messages.h"
#include "ui/shell/command_table.h"
#include "ui/shell/output_watch.h"
#include "ui/widgets/window_context.h"

class ControlBar;
class QMdiArea;
class QMdiSubWindow;

constexpr const char* FrameClassName = "Vamelko";
constexpr const char* FrameCaption = "Tarvenoli Professional";

// The frame owns the document's windows: each window it creates is given windowContext().
class FrameWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit FrameWindow(Document& document);
    ~FrameWindow() override;

    const WindowContext& windowContext() const { return context_; }

    QMdiArea* mdiClient() const { return mdiClient_; }
    void setControlBar(ControlBar* bar);
    int barHeight() const { return barHeight_; }

    // Shows PATTMENU (a pattern window is active) or RVMENU.
    void showMenuOf(MenuKind kind);

    // The engine's messages, in the order they were posted.
    void handleEngineMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A work file or MIDI file dropped anywhere on the frame.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutChildren();
    // The pattern list's retrieve: the pattern's window opened as the current pattern, or
    // restored, or activated.
    void retrievePatternWindow(int patternNumber);
    // Space plays the current pattern or stops, Escape stops, wherever the focus is in the frame.
    void addTransportKeys();
    void engineBeat(intptr_t lParam);
    void engineNote(uintptr_t wParam, intptr_t lParam);
    void engineStopped();
    // The JACK transport the program follows started, stopped or moved.
    void transportMoved(uintptr_t wParam, intptr_t lParam);
    // The song window highlights the entry a song started from (none: -1).
    void showSongStartedFrom(int entry);
    // Stops a playback whose device went away and says so.
    void watchOutputDevice();
    // The title, the tempo read-out, the engine's timing and the pattern windows of patterns no
    // longer in use follow the document.
    void documentChanged(const DocumentChange& change);

    CommandSink commands_;
    WindowContext context_;
    QMdiArea* mdiClient_ = nullptr;
    ControlBar* controlBar_ = nullptr;
    int barHeight_ = 0;
    BuiltMenu pattMenu_;
    BuiltMenu rvMenu_;
    MenuKind shownMenu_ = MenuKind::RvMenu;
    platform::WindowHandle handle_ = platform::NoWindow;
    bool beatBlink_ = false;
    bool songAdvanceArmed_ = false;
    OutputDeviceWatch outputWatch_;
    TransportFollower transportFollower_;
    bool destroying_ = false;
    ScopedListener listening_;
};

FrameWindow* theFrameWindow();
