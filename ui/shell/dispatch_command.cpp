// DispatchCommand: the frame's one switch over the command ids, behind the guards of the menu
// command table.

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMetaObject>

#include <array>
#include <optional>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/pattern_operations.h"
#include "document/session.h"
#include "document/warnings.h"
#include "engine/pelosyn.h"
#include "ui/windows/export_dialog.h"
#include "platform/message_box.h"
#include "ui/shell/command_table.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/midi_commands.h"
#include "ui/pattern/pattern_dialogs.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/recent_files.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/work_file_commands.h"
#include "ui/widgets/help_window.h"

namespace {

constexpr const char* HelpGeneralKeyword = "General Information";
constexpr const char* HelpProductsKeyword = "Korvane Studios Products";

bool guardAllows(int commandId)
{
    Document& d = documentForEdits();
    switch (commandGuard(commandId)) {
        case Guard::None:
            return true;
        case Guard::NotWhilePlaying:
            return !d.session.IsPlaying;
        case Guard::PatternLimit:
            if (patternsInUse(d) < MaxPatterns) return true;
            ShowWarning(d, WarningPatternLimit);
            return false;
        case Guard::NeedsSong:
            if (d.tables.songVector[0] != 0) return true;
            ShowWarning(d, WarningNoSong);
            return false;
    }
    return true;
}

bool askYesNo(const std::string& text)
{
    return platform::showMessageBox(text, "Warning", platform::MessageIcon::Question,
                                    platform::MessageButtons::YesNo) == platform::IDYES;
}

void refreshPatternList() { sendAuxCommand(AuxWindow::PatternList, CMD_REFRESH_LIST); }

void showPatternInBar(int number)
{
    if (ControlBar* bar = theControlBar()) bar->showPattern(number);
}

void newDocument()
{
    Document& d = documentForEdits();
    if (!AskSaveChanges(theFrame())) return;
    CloseAllPatternWindows();
    NewDocument(d);
    rvSetTiming(d.values.Tempo, d.values.Division);
    UpdateFrameTitle();
    CreatePatternWindow(1);
}

void createPattern()
{
    Document& d = documentForEdits();
    const int number = createNewPattern(d);
    if (number == 0) return;
    CreatePatternWindow(number);
    setCurrentPattern(d, number - 1);
    showPatternInBar(number);
    refreshPatternList();
}

void deletePattern()
{
    Document& d = documentForEdits();
    const int pattern = currentPattern(d);
    if (pattern < 0 || pattern >= MaxPatterns) return;
    const std::string_view title = patternTitle(d, pattern);
    if (!askYesNo("Deleting Pattern <" + std::string(title) + ">. Are you sure?")) return;
    const int used = patternsInUse(d);
    if (pattern < 0 || pattern >= used) return;
    if (QMdiSubWindow* window = patternWindowOf(pattern + 1)) window->close();
    // The windows follow their patterns before the document tells that the last one is gone.
    for (int a = pattern; a <= used - 2; ++a) movePatternWindowSlot(a + 2, a + 1);
    DeletePattern(d, pattern);
    // The window being closed was counted off already; the count follows the open windows.
    int open = 0;
    for (int number = 1; number <= MaxPatterns; ++number) open += patternWindowOf(number) != nullptr;
    setOpenPatternWindows(d, open);
    refreshPatternList();
}

void armPrompt(ClickMode mode) { armClickMode(mode, openClickPrompt(mode, theFrame())); }

void purgeEmptyPatterns()
{
    CloseAllPatternWindows();
    showPurgingNotice([] { PurgeEmptyPatterns(documentForEdits()); });
    CreatePatternWindow(1);
}

void activateMdiChild(int index)
{
    QMdiArea* client = theMdiClient();
    if (!client) return;
    const auto windows = client->subWindowList(QMdiArea::CreationOrder);
    if (index >= 0 && index < windows.size()) {
        if (windows[index]->isMinimized()) windows[index]->showNormal();
        client->setActiveSubWindow(windows[index]);
    }
}

}  // namespace

void DispatchCommand(int commandId)
{
    if (!guardAllows(commandId)) return;
    Document& d = documentForEdits();
    QWidget* frame = theFrame();
    QMdiArea* client = theMdiClient();
    switch (commandId) {
        case CMD_FILE_NEW:
            newDocument();
            break;
        case CMD_FILE_OPEN:
            openDocumentCommand();
            break;
        case CMD_FILE_SAVE:
            saveDocumentCommand();
            break;
        case CMD_FILE_SAVE_AS:
            saveDocumentAsCommand();
            break;
        case CMD_EXPORT_FORMAT0:
            SaveSongAsMidiFile(frame, 0);
            break;
        case CMD_EXPORT_FORMAT1:
            SaveSongAsMidiFile(frame, 1);
            break;
        case CMD_IMPORT_MIDI:
            if (AskSaveChanges(frame)) importMidiFileCommand(frame);
            break;
        case CMD_EXIT:
            if (frame) frame->close();
            break;
        case CMD_COPY_SONG:
            CopySongToClipboard(frame);
            break;
        case CMD_UNDO:
            undoEdit(d);
            break;
        case CMD_REDO:
            redoEdit(d);
            break;
        case CMD_CLONE_PATTERN:
            // The answer first; then the copy and its counting in are one step.
            if (const std::optional<int> number = askClonePatternNumber(frame)) {
                const DocumentEdit clone(d, CellScope::none(), ModifiedRule::Keep);
                if (ClonePattern(d, *number)) DispatchCommand(CMD_CREATE_PATTERN);
            }
            break;
        case CMD_BLANK_PATTERN:
            if (askYesNo("Blanking Pattern. Are you sure?")) BlankPattern(d, currentPattern(d));
            break;
        case CMD_DELETE_PATTERN:
            deletePattern();
            break;
        case CMD_CREATE_PATTERN:
            createPattern();
            break;
        case CMD_CLEAR_BEAT:
            armPrompt(ClickMode::ClearBeat);
            break;
        case CMD_CLEAR_LINE:
            armPrompt(ClickMode::ClearLine);
            break;
        case CMD_AUTO_GENERATOR:
            armPrompt(ClickMode::AutoFill);
            break;
        case CMD_COPY_LINE:
        case CMD_MOVE_LINE:
            runCopyLineDialog(frame, commandId == CMD_MOVE_LINE);
            break;
        case CMD_TIME_BASE:
            runTimeBaseDialog(frame);
            break;
        case CMD_DIV_BEAT:
            runDivisionDialog(frame);
            break;
        case CMD_MIDI_CONFIGURE:
            rvConfigure();
            break;
        case CMD_WINDOW_TILE:
            if (client) client->tileSubWindows();
            break;
        case CMD_WINDOW_CASCADE:
            if (client) client->cascadeSubWindows();
            break;
        case CMD_WINDOW_ICONS:
            if (client)
                for (QMdiSubWindow* window : client->subWindowList())
                    if (window->isMinimized()) window->showMinimized();
            break;
        case CMD_CLOSE_ALL_PATTERNS:
            CloseAllPatternWindows();
            refreshPatternList();
            break;
        case CMD_HELP_CONTENTS:
            showHelpContents(frame);
            break;
        case CMD_HELP_GENERAL:
            showHelpTopic(frame, QString::fromLatin1(HelpGeneralKeyword));
            break;
        case CMD_HELP_PRODUCTS:
            showHelpTopic(frame, QString::fromLatin1(HelpProductsKeyword));
            break;
        case CMD_ABOUT:
            showAboutBox(frame);
            break;
        case CMD_PURGE:
            purgeEmptyPatterns();
            break;
        case CMD_FILE_NOTHING_105:
        case CMD_NOTHING_406:
            break;
        default:
            if (isRecentFileCommand(commandId))
                openRecentFile(commandId);
            else if (commandId >= CMD_FIRST_MDI_CHILD)
                activateMdiChild(commandId - CMD_FIRST_MDI_CHILD);
            break;
    }
}

void postFrameCommand(int commandId)
{
    if (QWidget* frame = theFrame())
        QMetaObject::invokeMethod(
            frame, [commandId] { DispatchCommand(commandId); }, Qt::QueuedConnection);
}
