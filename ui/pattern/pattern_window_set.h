#pragma once
// The pattern windows of the frame's MDI client: the open window of each pattern number 1..100
// (PatternWindows).

#include "ui/widgets/window_context.h"

class QMdiArea;
class QMdiSubWindow;

// Where the pattern windows open and what they are given; the frame attaches itself before the
// first window opens and detaches when it goes.
void attachPatternWindows(QMdiArea* client, const WindowContext& context);
void detachPatternWindows();

QMdiSubWindow* patternWindowOf(int patternNumber);
QMdiSubWindow* CreatePatternWindow(int patternNumber);
void CloseAllPatternWindows();
