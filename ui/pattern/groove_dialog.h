#pragma once
// The "Groove" dialog: swing and humanize of the current pattern, and a new variation of every
// random choice. Modeless and kept beside the patterns: it shows the pattern whose window is
// active, each change is one step of the history, and it follows undo and redo.

class QDialog;
class QWidget;
struct Document;

// Control ids.
constexpr int GrooveSwingField = 2001;
constexpr int GrooveHumanizeTimeField = 2002;
constexpr int GrooveHumanizeVelocityField = 2003;
constexpr int GrooveNewVariationButton = 2004;
constexpr int GrooveSeedText = 2005;

// Shows the frame's one groove dialog (made on first use) without taking the keys from the
// pattern window; returns it.
QDialog* showGrooveDialog(QWidget* frame, Document& d);
