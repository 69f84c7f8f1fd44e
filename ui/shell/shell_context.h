#pragma once
// What the shell's own files share: the process-wide document and frame, the shell routines,
// the pattern windows and the four auxiliary windows. Windows never include it: they are given
// a WindowContext when they are created.

#include <cstdint>

#include "ui/pattern/pattern_window_set.h"
#include "ui/widgets/window_context.h"
#include "ui/widgets/window_layout.h"

class QMdiArea;
class QMdiSubWindow;
class QWidget;
struct Document;

// The one document of the process, allocated at start-up and never moved; the frame hands it
// to the windows it creates. Its changes are document/'s edit and session functions.
Document& theDocument();

// The frame window and its MDI client; nullptr before the frame exists.
QWidget* theFrame();
QMdiArea* theMdiClient();

// Runs a command as the frame's WM_COMMAND does (guards included).
void DispatchCommand(int commandId);
// Queues a command to the frame (as PostMessage of WM_COMMAND would).
void postFrameCommand(int commandId);

// Shell routines.
void UpdateFrameTitle();
bool AskSaveChanges(QWidget* owner);
// After the document was replaced (a loaded work file, an import): its windows shown afresh.
void showDocumentAfresh();
// After a work file was loaded: shown afresh, and the file heads the recent files.
void ShowLoadedDocument();

// The four auxiliary MDI windows, created minimised at start-up in this order.
enum class AuxWindow { DrumKit, Song, PatternList, Librarian };

QMdiSubWindow* auxWindow(AuxWindow which);
// Sends a command to the widget of an auxiliary window when it is a CommandTarget.
void sendAuxCommand(AuxWindow which, int commandId);
// Restores an auxiliary window when minimised, otherwise activates it.
void bringAuxWindowForward(AuxWindow which);
