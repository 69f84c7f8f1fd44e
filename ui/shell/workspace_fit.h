#pragma once
// Keeping the MDI windows reachable when the frame shrinks: a window whose title bar would leave
// the client's visible area (a minimised auxiliary window at the old bottom edge, a window at
// the old right edge) is moved back inside, so it can still be grabbed and restored.

#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QRect;

// The title bar of a window (its whole height while minimised), in the client's viewport.
QRect titleBarOf(const QMdiSubWindow* window);
// True when the title bar lies in the visible area, or as much of it as the width allows.
bool titleBarVisible(const QMdiSubWindow* window);
// Moves every window whose title bar is not visible to the nearest place where all of it is.
void keepTitleBarsInside(QMdiArea* client);

// The client's visible area above the minimised windows lined up at its bottom.
QRect freeWorkspace(const QMdiArea* client);
// Gives the window all of the free workspace.
void fillFreeWorkspace(QMdiSubWindow* window);
// The normal windows that have all of the free workspace now.
std::vector<QMdiSubWindow*> windowsFillingFreeWorkspace(const QMdiArea* client);
// Shortens every window that reaches down over a minimised one, so that it ends above it and
// the minimised windows hide none of it.
void keepClearOfMinimised(QMdiArea* client);
