#pragma once
// What every window of the program may ask of the shell: the document, the frame and its
// routines, the pattern windows and the four auxiliary windows. The frame implements it.

#include <cstdint>

class QMdiArea;
class QMdiSubWindow;
class QWidget;
struct Document;

// Commands that windows send one another (as WM_COMMAND ids).
constexpr int CMD_REFRESH_LIST = 2736;
constexpr int WM_SONG_ADVANCE = 2735;

// The one document of the process, allocated at start-up and never moved: read-only here; its
// changes are document/'s edit and session functions, called with documentForEdits().
const Document& theDocument();
Document& documentForEdits();

// The frame window and its MDI client; nullptr before the frame exists.
QWidget* theFrame();
QMdiArea* theMdiClient();

// Runs a command as the frame's WM_COMMAND does (guards included).
void DispatchCommand(int commandId);
// Queues a command to the frame (as PostMessage of WM_COMMAND would).
void postFrameCommand(int commandId);

// Shell routines.
int LayoutUnitX();
int LayoutUnitY();
void UpdateFrameTitle();
bool AskSaveChanges(QWidget* owner);
void SetChildFonts(QWidget* window);
void CenterDialog(QWidget* dialog);
// After the document was replaced (a loaded work file, an import): its windows shown afresh.
void showDocumentAfresh();
// After a work file was loaded: shown afresh, and the file heads the recent files.
void ShowLoadedDocument();

// The screen rectangle of the MDI client recorded at start-up (auxiliary windows place themselves from it).
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
ScreenRect recordedClientRect();

// A window that takes WM_COMMAND ids from other windows (CMD_REFRESH_LIST, WM_SONG_ADVANCE, ...).
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual void handleCommand(int commandId) = 0;
};

// The four auxiliary MDI windows, created minimised at start-up in this order.
enum class AuxWindow { DrumKit, Song, PatternList, Librarian };

QMdiSubWindow* auxWindow(AuxWindow which);
// Sends a command to the widget of an auxiliary window when it is a CommandTarget.
void sendAuxCommand(AuxWindow which, int commandId);
// Restores an auxiliary window when minimised, otherwise activates it.
void bringAuxWindowForward(AuxWindow which);

// Pattern windows: the open window of each pattern number 1..100 (PatternWindows).
QMdiSubWindow* patternWindowOf(int patternNumber);
QMdiSubWindow* CreatePatternWindow(int patternNumber);
void CloseAllPatternWindows();
