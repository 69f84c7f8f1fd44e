#pragma once
// What the frame gives every window and dialog it creates: the document, which a window reads
// and changes only by handing it to document/'s functions, and the commands it sends the frame.

#include <functional>

struct Document;

// Commands that windows send one another (as WM_COMMAND ids).
constexpr int CMD_REFRESH_LIST = 2736;
constexpr int WM_SONG_ADVANCE = 2735;

// A window that takes WM_COMMAND ids from other windows (CMD_REFRESH_LIST, WM_SONG_ADVANCE, ...).
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual void handleCommand(int commandId) = 0;
};

// The frame's side: what a window asks of it. The frame supplies each handler.
struct CommandSink {
    // Queues a command to the frame (as PostMessage of WM_COMMAND would).
    std::function<void(int commandId)> postCommand;
    // Shows the window of a pattern number 1..100 as the current one, opening it when closed.
    std::function<void(int patternNumber)> showPatternWindow;
    // Restores the pattern list when minimised, otherwise activates it.
    std::function<void()> bringPatternListForward;
};

struct WindowContext {
    Document& document;
    CommandSink& commands;
};
