#pragma once
// The layout every window and dialog shares: the layout units of the MDI client's font, the
// system font on the controls, dialogs centred over their owner, and the place of the MDI client.

class QWidget;

int LayoutUnitX();
int LayoutUnitY();
void SetChildFonts(QWidget* window);
void CenterDialog(QWidget* dialog);

// The screen rectangle of the MDI client recorded at start-up (auxiliary windows place themselves from it).
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
ScreenRect recordedClientRect();
// Recorded once the client's place is known.
void recordClientRect(const ScreenRect& rect);
