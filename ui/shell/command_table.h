#pragma once
// The menu commands of the frame: one table {id, text, popup, guard} from which both menus are
// built and against which DispatchCommand checks its guards.

#include <array>
#include <cstdint>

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
    CMD_HELP_CONTENTS = 901,
    CMD_HELP_GENERAL = 903,
    CMD_HELP_PRODUCTS = 905,
    CMD_WINDOW_TILE = 4001,
    CMD_WINDOW_CASCADE = 4002,
    CMD_CLOSE_ALL_PATTERNS = 4003,
    CMD_WINDOW_ICONS = 4004,
    CMD_FIRST_MDI_CHILD = 4100,
};

enum class Popup : uint8_t { File, MidiFile, Edit, Settings, Window, Help };

// What DispatchCommand checks before it acts.
enum class Guard : uint8_t {
    None,
    NotWhilePlaying,  // ignored while IsPlaying is set
    PatternLimit,     // warning 17 when 100 patterns are in use
    NeedsSong,        // warning 6 when the song is empty
};

struct MenuCommand {
    int id;  // 0: a separator
    const char* text;
    Popup popup;
    Guard guard;
};

// The items of PATTMENU in menu order; RVMENU is the same without the Edit popup.
inline constexpr MenuCommand MenuCommands[] = {
    {CMD_FILE_NEW, "&New", Popup::File, Guard::NotWhilePlaying},
    {CMD_FILE_OPEN, "&Open", Popup::File, Guard::NotWhilePlaying},
    {CMD_FILE_SAVE, "&Save", Popup::File, Guard::NotWhilePlaying},
    {CMD_FILE_SAVE_AS, "Save &As...", Popup::File, Guard::NotWhilePlaying},
    {CMD_EXPORT_FORMAT0, "Format 0", Popup::MidiFile, Guard::NeedsSong},
    {CMD_EXPORT_FORMAT1, "Format 1", Popup::MidiFile, Guard::NeedsSong},
    {CMD_IMPORT_MIDI, "&Import MIDI file...", Popup::File, Guard::None},
    {0, nullptr, Popup::File, Guard::None},
    {CMD_EXIT, "E&xit", Popup::File, Guard::None},
    {CMD_UNDO, "&Undo", Popup::Edit, Guard::None},
    {CMD_REDO, "&Redo", Popup::Edit, Guard::None},
    {0, nullptr, Popup::Edit, Guard::None},
    {CMD_COPY_SONG, "Copy &Song", Popup::Edit, Guard::NeedsSong},
    {CMD_CLONE_PATTERN, "&Clone Pattern", Popup::Edit, Guard::PatternLimit},
    {CMD_BLANK_PATTERN, "&Blank Pattern", Popup::Edit, Guard::None},
    {CMD_DELETE_PATTERN, "&Delete Pattern", Popup::Edit, Guard::None},
    {CMD_CREATE_PATTERN, "Create a &New Pattern", Popup::Edit, Guard::PatternLimit},
    {0, nullptr, Popup::Edit, Guard::None},
    {CMD_CLEAR_BEAT, "Clear &beat", Popup::Edit, Guard::None},
    {CMD_CLEAR_LINE, "Clear a l&ine", Popup::Edit, Guard::None},
    {CMD_COPY_LINE, "Copy a &line", Popup::Edit, Guard::None},
    {CMD_MOVE_LINE, "&Move a line", Popup::Edit, Guard::None},
    {0, nullptr, Popup::Edit, Guard::None},
    {CMD_AUTO_GENERATOR, "&Auto Generator", Popup::Edit, Guard::None},
    {CMD_TIME_BASE, "&Time Base", Popup::Settings, Guard::None},
    {CMD_DIV_BEAT, "Div/&Beat", Popup::Settings, Guard::NotWhilePlaying},
    {CMD_MIDI_CONFIGURE, "Midi &Configure", Popup::Settings, Guard::NotWhilePlaying},
    {CMD_WINDOW_TILE, "&Tile", Popup::Window, Guard::None},
    {CMD_WINDOW_CASCADE, "&Cascade", Popup::Window, Guard::None},
    {CMD_WINDOW_ICONS, "Arrange &Icons", Popup::Window, Guard::None},
    {CMD_CLOSE_ALL_PATTERNS, "Close &All Patterns", Popup::Window, Guard::None},
    {CMD_HELP_CONTENTS, "&Contents", Popup::Help, Guard::None},
    {CMD_HELP_GENERAL, "&General Informations", Popup::Help, Guard::None},
    {CMD_HELP_PRODUCTS, "&KVN Products", Popup::Help, Guard::None},
    {0, nullptr, Popup::Help, Guard::None},
    {CMD_ABOUT, "A&bout", Popup::Help, Guard::None},
};

// The guard of a command id; commands without a menu item have none.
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
// Ctrl+Z for "&Undo", Ctrl+Shift+Z and Ctrl+Y for "&Redo", in whichever window of the frame is
// active (RVMENU has no Edit popup; the song, kit, list and librarian windows undo as well).
void addUndoShortcuts(QWidget* frame);
