#pragma once
// The commands of the frame: one table {id, name, text, popup, guard, shortcut, handler} from
// which both menus and their shortcuts are built and in which DispatchCommand looks up a command.

#include <array>
#include <cstdint>
#include <span>

class QMenu;
class QMenuBar;
class QWidget;

// Command ids (WM_COMMAND low words).
enum CommandId : int {
    CMD_AUTO_GENERATOR = 21,
    CMD_CREATE_PATTERN = 30,
    CMD_EXIT = 31,
    CMD_DIV_BEAT = 32,
    CMD_MIDI_CONFIGURE = 33,
    CMD_FILE_NEW = 101,
    CMD_FILE_OPEN = 102,
    CMD_FILE_SAVE = 103,
    CMD_FILE_SAVE_AS = 104,
    CMD_FILE_NOTHING_105 = 105,
    CMD_EXPORT_FORMAT0 = 106,
    CMD_COPY_SONG = 108,
    CMD_IMPORT_MIDI = 110,
    CMD_EXPORT_FORMAT1 = 112,
    CMD_ABOUT = 199,
    CMD_TIME_BASE = 407,
    CMD_NOTHING_406 = 406,
    CMD_CLONE_PATTERN = 501,
    CMD_BLANK_PATTERN = 502,
    CMD_CLEAR_BEAT = 503,
    CMD_CLEAR_LINE = 504,
    CMD_PURGE = 505,
    CMD_DELETE_PATTERN = 506,
    CMD_COPY_LINE = 507,
    CMD_MOVE_LINE = 508,
    CMD_UNDO = 520,
    CMD_REDO = 521,
    CMD_CUT_CELLS = 530,
    CMD_COPY_CELLS = 531,
    CMD_PASTE_CELLS = 532,
    CMD_DELETE_CELLS = 533,
    CMD_SHIFT_CELLS_LEFT = 534,
    CMD_SHIFT_CELLS_RIGHT = 535,
    CMD_CELL_VELOCITY = 536,
    CMD_GROOVE = 540,
    CMD_NEW_VARIATION = 541,
    CMD_HELP_CONTENTS = 901,
    CMD_HELP_GENERAL = 903,
    CMD_HELP_PRODUCTS = 905,
    CMD_WINDOW_TILE = 4001,
    CMD_WINDOW_CASCADE = 4002,
    CMD_CLOSE_ALL_PATTERNS = 4003,
    CMD_WINDOW_ICONS = 4004,
    CMD_FIRST_MDI_CHILD = 4100,
};

// Popup::None: a command without a menu item.
enum class Popup : uint8_t { None, File, MidiFile, Edit, Settings, Window, Help };

// What DispatchCommand checks before it acts.
enum class Guard : uint8_t {
    None,
    NotWhilePlaying,  // ignored while IsPlaying is set
    PatternLimit,     // warning 17 when 100 patterns are in use
    NeedsSong,        // warning 6 when the song is empty
};

// The keys of a command: the desktop's standard keys of the file commands, the undo and help
// keys, which act in whichever window of the frame is active, the keys of the commands on a
// pattern window's selected cells, and the groove dialog's key.
enum class Shortcut : uint8_t {
    None,
    New,
    Open,
    Save,
    SaveAs,
    Quit,
    Undo,
    Redo,
    Help,
    CutCells,
    CopyCells,
    PasteCells,
    DeleteCells,
    ShiftCellsLeft,
    ShiftCellsRight,
    CellVelocity,
    Groove,
};

struct Command {
    int id;            // 0: a bar between the menu items
    const char* name;  // the id's name, given to the menu item as its object name
    const char* text;  // the menu item
    Popup popup;
    Guard guard = Guard::None;
    Shortcut shortcut = Shortcut::None;
    void (*handler)() = nullptr;      // none: the command does nothing
    const char* statusTip = nullptr;  // what the status bar says while the menu item is chosen
};

// The commands; those with a menu item in the menu order of PATTMENU (RVMENU is the same
// without the Edit popup).
std::span<const Command> commandTable();
// The row of a command id, or nullptr (recent files and MDI windows have none).
const Command* findCommand(int commandId);
// The guard of a command id; commands without a row have none, recent files that of "&Open".
Guard commandGuard(int commandId);

enum class MenuKind { PattMenu, RvMenu };

// One built menu: its popups in order and its "&Window" popup, which lists the MDI windows.
struct BuiltMenu {
    std::array<QMenu*, 5> popups{};
    int popupCount = 0;
    QMenu* windowPopup = nullptr;
};

// Builds "PATTMENU" or "RVMENU"; every action carries its id and dispatches it when chosen.
BuiltMenu buildMenu(MenuKind kind, QWidget* owner);
// Shows the menu's popups in the menu bar, in place of what it showed before.
void showMenu(QMenuBar* bar, const BuiltMenu& menu);
// Ctrl+Z for "&Undo", Ctrl+Shift+Z and Ctrl+Y for "&Redo", F1 for the help contents, in
// whichever window of the frame is active (RVMENU has no Edit popup; the song, kit, list and
// librarian windows undo as well).
void addFrameShortcuts(QWidget* frame);
