/*
 * Keeps one slot for each auxiliary window, through which the rest of the shell reaches it.
 * createAuxWindows fills the slots; before that a lookup gives nullptr, and sending a command or
 * bringing a window forward does nothing.
 */
#include "ui/shell/aux_windows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <array>

#include "ui/shell/shell_context.h"
#include "ui/windows/drumkit_window.h"
#include "ui/windows/librarian_window.h"
#include "ui/windows/pattern_list_window.h"
#include "ui/windows/song_window.h"

namespace {
// QPointer turns null when its window is destroyed, so a slot never holds a dangling pointer.
std::array<QPointer<QMdiSubWindow>, 4> windows;
}  // namespace

void createAuxWindows(QMdiArea* client, const WindowContext& context)
{
    windows[size_t(AuxWindow::DrumKit)] = createDrumKitWindow(client, context);
    windows[size_t(AuxWindow::Song)] = createSongWindow(client, context);
    windows[size_t(AuxWindow::PatternList)] = createPatternListWindow(client, context);
    windows[size_t(AuxWindow::Librarian)] = createLibrarianWindow(client, context);
}

QMdiSubWindow* auxWindow(AuxWindow which) { return windows[size_t(which)]; }

void sendAuxCommand(AuxWindow which, int commandId)
{
    // A window whose content is not a CommandTarget ignores the command, as a missing window does.
    QMdiSubWindow* window = auxWindow(which);
    if (auto* target = window ? dynamic_cast<CommandTarget*>(window->widget()) : nullptr)
        target->handleCommand(commandId);
}

void bringAuxWindowForward(AuxWindow which)
{
    QMdiSubWindow* window = auxWindow(which);
    if (!window) return;
    // Restored first, since activating alone may leave the window minimized.
    if (window->isMinimized()) window->showNormal();
    if (QMdiArea* client = window->mdiArea()) client->setActiveSubWindow(window);
}
