#pragma once
// Commands whose work lives in the MIDI file and song export modules: the frame dispatches them
// to the hook a module installs (a static CommandHookRegistrar in its file); until then they do
// nothing.

#include <functional>

class QWidget;

enum class CommandHook {
    ExportFormat0,  // 106, after the empty-song check
    ExportFormat1,  // 112, after the empty-song check
    CopySong,       // 108, after the empty-song check
    ImportMidiFile, // 110, after AskSaveChanges allowed it; calls finishMidiImport on success
};

using CommandHookFunction = std::function<void(QWidget* frame)>;
void setCommandHook(CommandHook which, CommandHookFunction function);
// Runs the installed hook; false when there is none.
bool runCommandHook(CommandHook which, QWidget* frame);

struct CommandHookRegistrar {
    CommandHookRegistrar(CommandHook which, CommandHookFunction function) { setCommandHook(which, std::move(function)); }
};

// The frame's part after a successful MIDI import: `importedMeasures` patterns were written,
// after the former ones when `appended`. Closes the pattern windows, counts the patterns in,
// shows the new tempo, opens pattern 1, purges empty patterns and shows the pattern list.
void finishMidiImport(int importedMeasures, bool appended);
