// The frame's command table with a small handler for each command, and DispatchCommand, which
// looks a command up in it and runs its handler behind its guard.

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>

#include <array>
#include <optional>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/groove_edit.h"
#include "document/pattern_operations.h"
#include "document/playback.h"
#include "document/session.h"
#include "document/warnings.h"
#include "engine/pelosyn.h"
#include "platform/message_box.h"
#include "ui/pattern/groove_dialog.h"
#include "ui/pattern/pattern_dialogs.h"
#include "ui/pattern/pattern_window.h"
#include "ui/pattern/selection_input.h"
#include "ui/shell/command_table.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/midi_commands.h"
#include "ui/shell/recent_files.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/work_file_commands.h"
#include "ui/shell/workspace_fit.h"
#include "ui/widgets/help_window.h"
#include "ui/windows/export_dialog.h"

namespace {

// Passed to showHelpTopic as the topic to open; the menu labels of the two entries are worded
// differently, so changing a label does not change the topic.
constexpr const char* HelpGeneralKeyword = "General Information";
constexpr const char* HelpProductsKeyword = "Korvane Studios Products";

// Decides whether a command may run now. A full pattern set and a missing song are explained with
// a warning, while a command refused during playback is dropped silently. Since the check can open
// a warning, call it only when the command is really about to run.
bool guardAllows(Guard guard)
{
    Document& d = theDocument();
    switch (guard) {
        case Guard::None:
            return true;
        case Guard::NotWhilePlaying:
            return !d.session.IsPlaying;
        case Guard::PatternLimit:
            // Passes while at least one pattern is still unused; with exactly MaxPatterns in use
            // the command is refused.
            if (patternsInUse(d) < MaxPatterns) return true;
            ShowWarning(d, WarningPatternLimit);
            return false;
        case Guard::NeedsSong:
            // Only the first song entry is looked at: a zero there counts as having no song,
            // whatever follows it.
            if (d.tables.songVector[0] != 0) return true;
            ShowWarning(d, WarningNoSong);
            return false;
    }
    // Reached only by a Guard value without a case above, which lets the command run.
    return true;
}

// Any result other than IDYES counts as a no, so callers go on only after an explicit yes.
bool askYesNo(const std::string& text)
{
    return platform::showMessageBox(text, "Warning", platform::MessageIcon::Question,
                                    platform::MessageButtons::YesNo) == platform::IDYES;
}

void refreshPatternList() { sendAuxCommand(AuxWindow::PatternList, CMD_REFRESH_LIST); }

void showPatternInBar(int number)
{
    // The bar is absent until the frame has made it; the number is then simply not shown.
    if (ControlBar* bar = theControlBar()) bar->showPattern(number);
}

// Replaces the document after the save question. If AskSaveChanges returns false, nothing has been
// touched yet, so the old document and its windows stay as they were.
void newDocument()
{
    Document& d = theDocument();
    if (!AskSaveChanges(theFrame())) return;
    // The windows go before the reset, so none is left showing a pattern of the document being
    // replaced.
    CloseAllPatternWindows();
    resetToNewDocument(d);
    // Read after the reset, so the engine gets the new document's tempo and division.
    rvSetTiming(d.values.Tempo, d.values.Division);
    UpdateFrameTitle();
    // The new document's first window as a first start opens it: in all the free workspace.
    if (QMdiSubWindow* first = CreatePatternWindow(1)) fillFreeWorkspace(first);
}

// Adds a pattern, opens its window and makes it current. Pattern numbers count from 1 and the
// current pattern is an index from 0: new pattern number 5 becomes index 4.
void createPattern()
{
    Document& d = theDocument();
    const int number = createNewPattern(d);
    // Zero means that no pattern was made; there is then no window to open and the current pattern
    // stays.
    if (number == 0) return;
    CreatePatternWindow(number);
    setCurrentPattern(d, number - 1);
    showPatternInBar(number);
    refreshPatternList();
}

// Deletes the current pattern after a question and keeps the window slots in step with the
// patterns that move down. The order matters: close the pattern's own window, shift the later
// windows, delete the pattern, then recount the windows and refresh the list.
void deletePattern()
{
    Document& d = theDocument();
    const int pattern = currentPattern(d);
    // Checked before the title is fetched with this index.
    if (pattern < 0 || pattern >= MaxPatterns) return;
    const std::string_view title = patternTitle(d, pattern);
    if (!askYesNo("Deleting Pattern <" + std::string(title) + ">. Are you sure?")) return;
    // Counted once, before the deletion; the loop bound below relies on this old count. An index
    // at or past it names no pattern in use, so nothing is deleted even after a yes.
    const int used = patternsInUse(d);
    if (pattern < 0 || pattern >= used) return;
    // The index counts from 0 and window numbers from 1, hence the + 1. Closing it frees the slot
    // that the next window moves into.
    if (QMdiSubWindow* window = patternWindowOf(pattern + 1)) window->close();
    // The windows follow their patterns before the document tells that the last one is gone.
    for (int a = pattern; a <= used - 2; ++a) movePatternWindowSlot(a + 2, a + 1);
    // By now the later windows have moved down one slot. With 5 patterns in use and index 1
    // deleted, a runs from 1 to 3 and windows 3, 4 and 5 become 2, 3 and 4. For the last pattern,
    // index 4, the loop does not run at all.
    DeletePattern(d, pattern);
    // The window being closed was counted off already; the count follows the open windows.
    int open = 0;
    // Each slot that holds a window adds 1, so the result does not depend on how closing and
    // moving changed the earlier count.
    for (int number = 1; number <= MaxPatterns; ++number) open += patternWindowOf(number) != nullptr;
    setOpenPatternWindows(d, open);
    refreshPatternList();
}

// The prompt is opened first, as the argument of the call, and the mode is then armed together
// with it.
void armPrompt(ClickMode mode) { armClickMode(mode, openClickPrompt(mode, theFrame())); }

// Every pattern window is closed before the purge is handed to the notice, which receives it as a
// callback. Pattern 1 gets a window again once the notice call returns.
void purgeEmptyPatterns()
{
    CloseAllPatternWindows();
    showPurgingNotice(theFrame(), [] { PurgeEmptyPatterns(theDocument()); });
    CreatePatternWindow(1);
}

// Brings the window at this index forward. The index counts in creation order, which stays the
// same when another window is activated; stacking order would shift with every activation.
void activateMdiChild(int index)
{
    QMdiArea* client = theMdiClient();
    if (!client) return;
    const auto windows = client->subWindowList(QMdiArea::CreationOrder);
    // A command may arrive after windows have been closed; an index past the end is ignored.
    if (index >= 0 && index < windows.size()) {
        // Restored first, since activating alone would leave it minimised.
        if (windows[index]->isMinimized()) windows[index]->showNormal();
        client->setActiveSubWindow(windows[index]);
    }
}

// The import starts only if the save question was not cancelled.
void importMidiFile()
{
    if (AskSaveChanges(theFrame())) importMidiFileCommand(theFrame());
}

// The last argument is the MIDI file format, 0 or 1; the two handlers differ in nothing else.
void exportFormat0() { saveSongAsMidiFile(theFrame(), theDocument(), 0); }
void exportFormat1() { saveSongAsMidiFile(theFrame(), theDocument(), 1); }

void exitProgram()
{
    // Closing the frame leads through its closeEvent, which asks to save, stops playback and
    // quits. Quitting directly here would skip those steps.
    if (QWidget* frame = theFrame()) frame->close();
}

void copySong() { CopySongToClipboard(theFrame(), theDocument()); }

// The commands on the selected cells act in the active pattern window.
template <SelectionCommand command>
void onSelectedCells()
{
    // The cast gives null when no window is active or the active one is not a pattern window, such
    // as the song window; the command then does nothing.
    QMdiArea* client = theMdiClient();
    if (auto* window = client ? qobject_cast<PatternSubWindow*>(client->activeSubWindow()) : nullptr)
        window->content()->runSelectionCommand(command);
}

void undo() { undoEdit(theDocument()); }
void redo() { redoEdit(theDocument()); }

void clonePattern()
{
    // The answer first; then the copy and its counting in are one step.
    if (const std::optional<int> number = askClonePatternNumber(theFrame(), theDocument())) {
        Document& d = theDocument();
        // Stays alive to the end of this block, so it spans both the copying and the create
        // command run inside it. Ending it earlier would split the clone into separate steps.
        const DocumentEdit clone(d, CellScope::none(), ModifiedRule::Keep);
        // Run directly and not posted, so that it finishes while the edit above is still open.
        // Going through DispatchCommand also applies the pattern limit again before createPattern
        // opens the window.
        if (ClonePattern(d, *number)) DispatchCommand(CMD_CREATE_PATTERN);
    }
}

void blankPattern()
{
    Document& d = theDocument();
    if (askYesNo("Blanking Pattern. Are you sure?")) BlankPattern(d, currentPattern(d));
}

void clearBeat() { armPrompt(ClickMode::ClearBeat); }
void clearLine() { armPrompt(ClickMode::ClearLine); }
void autoGenerator() { armPrompt(ClickMode::AutoFill); }
// One dialog serves both commands: false copies the line, true moves it.
void copyLine() { runCopyLineDialog(theFrame(), theDocument(), false); }
void moveLine() { runCopyLineDialog(theFrame(), theDocument(), true); }
void timeBase() { runTimeBaseDialog(theFrame(), theDocument()); }
void divisionPerBeat() { runDivisionDialog(theFrame(), theDocument()); }
void midiConfigure()
{
    rvConfigure();
    // The output or the following may have changed.
    armSongForTransport(theDocument());
}
void groove() { showGrooveDialog(theFrame(), theDocument()); }
void newVariation() { newGrooveVariation(theDocument()); }

void tileWindows()
{
    if (QMdiArea* client = theMdiClient()) client->tileSubWindows();
}

void cascadeWindows()
{
    if (QMdiArea* client = theMdiClient()) client->cascadeSubWindows();
}

void arrangeIcons()
{
    if (QMdiArea* client = theMdiClient())
        for (QMdiSubWindow* window : client->subWindowList())
            if (window->isMinimized()) window->showMinimized();
}

void closeAllPatterns()
{
    CloseAllPatternWindows();
    refreshPatternList();
}

void helpContents() { showHelpContents(theFrame()); }
void helpGeneral() { showHelpTopic(theFrame(), QString::fromLatin1(HelpGeneralKeyword)); }
void helpProducts() { showHelpTopic(theFrame(), QString::fromLatin1(HelpProductsKeyword)); }
void about() { showAboutBox(theFrame()); }

// "&Save" and "Save &As..." tell whether the document reached the disk; the menu does not ask.
void save() { saveDocumentCommand(); }
void saveAs() { saveDocumentAsCommand(); }

using enum Popup;

// One row for each command: id, name, menu label, popup, guard, shortcut, handler and an optional
// description. Rows with id 0 carry no command, and several share that id. Members left out at the
// end take their defaults, so the rows for ids without an action have no handler. Ids of recent
// files and of MDI children are not listed; DispatchCommand handles them separately.
constexpr Command Commands[] = {
    {CMD_FILE_NEW, "CMD_FILE_NEW", "&New", File, Guard::NotWhilePlaying, Shortcut::New, newDocument},
    {CMD_FILE_OPEN, "CMD_FILE_OPEN", "&Open", File, Guard::NotWhilePlaying, Shortcut::Open, openDocumentCommand},
    {CMD_FILE_SAVE, "CMD_FILE_SAVE", "&Save", File, Guard::NotWhilePlaying, Shortcut::Save, save},
    {CMD_FILE_SAVE_AS, "CMD_FILE_SAVE_AS", "Save &As...", File, Guard::NotWhilePlaying, Shortcut::SaveAs, saveAs},
    {CMD_EXPORT_FORMAT0, "CMD_EXPORT_FORMAT0", "Format 0", MidiFile, Guard::NeedsSong, Shortcut::None, exportFormat0},
    {CMD_EXPORT_FORMAT1, "CMD_EXPORT_FORMAT1", "Format 1", MidiFile, Guard::NeedsSong, Shortcut::None, exportFormat1},
    {CMD_IMPORT_MIDI, "CMD_IMPORT_MIDI", "&Import MIDI file...", File, Guard::None, Shortcut::None, importMidiFile},
    {0, nullptr, nullptr, File},
    {CMD_EXIT, "CMD_EXIT", "E&xit", File, Guard::None, Shortcut::Quit, exitProgram},
    {CMD_UNDO, "CMD_UNDO", "&Undo", Edit, Guard::None, Shortcut::Undo, undo},
    {CMD_REDO, "CMD_REDO", "&Redo", Edit, Guard::None, Shortcut::Redo, redo},
    {0, nullptr, nullptr, Edit},
    {CMD_CUT_CELLS, "CMD_CUT_CELLS", "Cu&t", Edit, Guard::None, Shortcut::CutCells,
     onSelectedCells<SelectionCommand::Cut>, "Cuts the selected cells (or the focus cell) to the clipboard"},
    {CMD_COPY_CELLS, "CMD_COPY_CELLS", "C&opy", Edit, Guard::None, Shortcut::CopyCells,
     onSelectedCells<SelectionCommand::Copy>, "Copies the selected cells (or the focus cell) to the clipboard"},
    {CMD_PASTE_CELLS, "CMD_PASTE_CELLS", "&Paste", Edit, Guard::None, Shortcut::PasteCells,
     onSelectedCells<SelectionCommand::Paste>, "Pastes the copied cells at the selection's top left or the focus cell"},
    {CMD_DELETE_CELLS, "CMD_DELETE_CELLS", "D&elete Cells", Edit, Guard::None, Shortcut::DeleteCells,
     onSelectedCells<SelectionCommand::Delete>, "Empties the selected cells (or the focus cell)"},
    {CMD_SHIFT_CELLS_LEFT, "CMD_SHIFT_CELLS_LEFT", "Shift Le&ft", Edit, Guard::None, Shortcut::ShiftCellsLeft,
     onSelectedCells<SelectionCommand::ShiftLeft>, "Moves the selected cells one step earlier"},
    {CMD_SHIFT_CELLS_RIGHT, "CMD_SHIFT_CELLS_RIGHT", "Shift Rig&ht", Edit, Guard::None, Shortcut::ShiftCellsRight,
     onSelectedCells<SelectionCommand::ShiftRight>, "Moves the selected cells one step later"},
    {CMD_CELL_VELOCITY, "CMD_CELL_VELOCITY", "&Velocity...", Edit, Guard::None, Shortcut::CellVelocity,
     onSelectedCells<SelectionCommand::Velocity>, "Sets, scales or ramps the velocities of the selected cells"},
    {0, nullptr, nullptr, Edit},
    {CMD_COPY_SONG, "CMD_COPY_SONG", "Copy &Song", Edit, Guard::NeedsSong, Shortcut::None, copySong},
    {CMD_CLONE_PATTERN, "CMD_CLONE_PATTERN", "&Clone Pattern", Edit, Guard::PatternLimit, Shortcut::None, clonePattern},
    {CMD_BLANK_PATTERN, "CMD_BLANK_PATTERN", "&Blank Pattern", Edit, Guard::None, Shortcut::None, blankPattern},
    {CMD_DELETE_PATTERN, "CMD_DELETE_PATTERN", "&Delete Pattern", Edit, Guard::None, Shortcut::None, deletePattern},
    {CMD_CREATE_PATTERN, "CMD_CREATE_PATTERN", "Create a &New Pattern", Edit, Guard::PatternLimit, Shortcut::None,
     createPattern},
    {0, nullptr, nullptr, Edit},
    {CMD_CLEAR_BEAT, "CMD_CLEAR_BEAT", "Clear &beat", Edit, Guard::None, Shortcut::None, clearBeat},
    {CMD_CLEAR_LINE, "CMD_CLEAR_LINE", "Clear a l&ine", Edit, Guard::None, Shortcut::None, clearLine},
    {CMD_COPY_LINE, "CMD_COPY_LINE", "Copy a &line", Edit, Guard::None, Shortcut::None, copyLine},
    {CMD_MOVE_LINE, "CMD_MOVE_LINE", "&Move a line", Edit, Guard::None, Shortcut::None, moveLine},
    {0, nullptr, nullptr, Edit},
    {CMD_AUTO_GENERATOR, "CMD_AUTO_GENERATOR", "&Auto Generator", Edit, Guard::None, Shortcut::None, autoGenerator},
    {CMD_GROOVE, "CMD_GROOVE", "&Groove...", Edit, Guard::None, Shortcut::Groove, groove},
    {CMD_TIME_BASE, "CMD_TIME_BASE", "&Time Base", Settings, Guard::None, Shortcut::None, timeBase},
    {CMD_DIV_BEAT, "CMD_DIV_BEAT", "Div/&Beat", Settings, Guard::NotWhilePlaying, Shortcut::None, divisionPerBeat},
    {CMD_MIDI_CONFIGURE, "CMD_MIDI_CONFIGURE", "Midi &Configure", Settings, Guard::NotWhilePlaying, Shortcut::None,
     midiConfigure},
    {CMD_WINDOW_TILE, "CMD_WINDOW_TILE", "&Tile", Window, Guard::None, Shortcut::None, tileWindows},
    {CMD_WINDOW_CASCADE, "CMD_WINDOW_CASCADE", "&Cascade", Window, Guard::None, Shortcut::None, cascadeWindows},
    {CMD_WINDOW_ICONS, "CMD_WINDOW_ICONS", "Arrange &Icons", Window, Guard::None, Shortcut::None, arrangeIcons},
    {CMD_CLOSE_ALL_PATTERNS, "CMD_CLOSE_ALL_PATTERNS", "Close &All Patterns", Window, Guard::None, Shortcut::None,
     closeAllPatterns},
    {CMD_HELP_CONTENTS, "CMD_HELP_CONTENTS", "&Contents", Help, Guard::None, Shortcut::Help, helpContents},
    {CMD_HELP_GENERAL, "CMD_HELP_GENERAL", "&General Informations", Help, Guard::None, Shortcut::None, helpGeneral},
    {CMD_HELP_PRODUCTS, "CMD_HELP_PRODUCTS", "&KVN Products", Help, Guard::None, Shortcut::None, helpProducts},
    {0, nullptr, nullptr, Help},
    {CMD_ABOUT, "CMD_ABOUT", "A&bout", Help, Guard::None, Shortcut::None, about},
    // Sent by the frame after an import; no menu item.
    {CMD_PURGE, "CMD_PURGE", nullptr, Popup::None, Guard::None, Shortcut::None, purgeEmptyPatterns},
    // No menu item: the groove dialog has its button.
    {CMD_NEW_VARIATION, "CMD_NEW_VARIATION", nullptr, Popup::None, Guard::None, Shortcut::None, newVariation},
    // Ids without an action.
    {CMD_FILE_NOTHING_105, "CMD_FILE_NOTHING_105", nullptr, Popup::None},
    {CMD_NOTHING_406, "CMD_NOTHING_406", nullptr, Popup::None},
};

}  // namespace

// The table is a constant with static lifetime, so the span stays valid for the whole run.
std::span<const Command> commandTable() { return Commands; }

// Finds the row of a command by a linear search, or returns null for an id that is not in the
// table. The pointer refers to the constant table and must not be deleted.
const Command* findCommand(int commandId)
{
    // The rows with id 0 would otherwise match, and a caller would get one of them as if it were a
    // command.
    if (commandId == 0) return nullptr;
    for (const Command& command : Commands)
        if (command.id == commandId) return &command;
    return nullptr;
}

// Gives the guard without running it, so asking causes no warning. An id outside the table that is
// no recent file, such as that of an MDI child, has no guard.
Guard commandGuard(int commandId)
{
    if (isRecentFileCommand(commandId)) return Guard::NotWhilePlaying;  // as "&Open"
    const Command* command = findCommand(commandId);
    return command ? command->guard : Guard::None;
}

// Runs a command in the caller's own call, after its guard has agreed. The table is tried first,
// then the recent files, then the MDI children; an id that fits none of them is ignored.
void DispatchCommand(int commandId)
{
    if (!guardAllows(commandGuard(commandId))) return;
    if (const Command* command = findCommand(commandId)) {
        // A row without a handler still ends the search here, so its id is not taken for a recent
        // file or a window.
        if (command->handler) command->handler();
    } else if (isRecentFileCommand(commandId)) {
        openRecentFile(commandId);
    } else if (commandId >= CMD_FIRST_MDI_CHILD) {
        // The offset from the first child id is the window's index: CMD_FIRST_MDI_CHILD + 2
        // activates the third window created.
        activateMdiChild(commandId - CMD_FIRST_MDI_CHILD);
    }
}

// Runs a command later, from the frame's event loop, so the caller finishes first. The guard is
// checked when the command runs, not when it is posted: one posted before playback starts can
// still be refused. With the frame as context, Qt drops the call if the frame is destroyed in the
// meantime.
void postFrameCommand(int commandId)
{
    if (QWidget* frame = theFrame())
        QMetaObject::invokeMethod(
            frame, [commandId] { DispatchCommand(commandId); }, Qt::QueuedConnection);
}
