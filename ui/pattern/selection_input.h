#pragma once
// The commands on a pattern window's selected rectangle of cells, and their keys. The window
// selects with Shift+drag or Shift+arrows; the keys act while it has the focus, the menu items
// of the same commands in the active pattern window.

#include <QKeySequence>
#include <QList>

enum class SelectionCommand { Cut, Copy, Paste, Delete, ShiftLeft, ShiftRight, Velocity };

// The keys of a command, the first as the menu shows it.
QList<QKeySequence> selectionKeys(SelectionCommand command);
