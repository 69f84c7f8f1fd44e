#pragma once
// What the frame gives every window and dialog it creates: the document, which a window reads
// and changes only by handing it to document/'s functions, and the commands it sends the frame.

struct Document;
class QWidget;

// Commands that windows send one another (as WM_COMMAND ids).
constexpr int CMD_REFRESH_LIST = 2736;
constexpr int WM_SONG_ADVANCE = 2735;

// A window that takes WM_COMMAND ids from other windows (CMD_REFRESH_LIST, WM_SONG_ADVANCE, ...).
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual void handleCommand(int commandId) = 0;
};

// The frame's side: what a window asks of it. The frame implements it.
class CommandSink {
public:
    virtual ~CommandSink() = default;
    // Queues a command to the frame (as PostMessage of WM_COMMAND would).
    virtual void postCommand(int commandId) = 0;
    // Shows the window of a pattern number 1..100 as the current one, opening it when closed.
    virtual void showPatternWindow(int patternNumber) = 0;
    // Restores the pattern list when minimised, otherwise activates it.
    virtual void bringPatternListForward() = 0;
    // The owner of the dialogs and notices that windows open.
    virtual QWidget* dialogOwner() = 0;
};

struct WindowContext {
    Document& document;
    CommandSink& commands;
};
