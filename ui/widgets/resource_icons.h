#pragma once
// The program's icons by their resource names: "AA_1" (the program and the idle play
// indicator), "PLAY1", "PLAY2", "PATTERN", "TARVENOL2", "SONG", "PATTERNLIST", "LIBRARIAN".

#include <QIcon>
#include <QPixmap>

class QWidget;

// An empty icon for an unknown name.
QIcon resourceIcon(const char* name);
// The icon drawn at a size in logical pixels, sharp on the widget's screen.
QPixmap resourceIconPixmap(const char* name, int size, const QWidget* forWidget);
