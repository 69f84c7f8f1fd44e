#pragma once
// The groove of single cells and lines, set with the mouse in the pattern window: Ctrl+wheel
// steps a filled cell's probability by 10 %, Shift+wheel its ratchet from 1 to 4 hits;
// Ctrl+right click on a filled cell opens a popup with its probability, ratchet and loop
// condition; a click on a line's name mutes or unmutes it, Ctrl+click solos it.

#include <QFrame>

struct Document;

// Control ids of the cell popup.
constexpr int CellProbabilityField = 2101;
constexpr int CellRatchetField = 2102;
constexpr int CellLoopField = 2103;
constexpr int CellEveryLoopsField = 2104;
constexpr int CellPopupTitle = 2105;

constexpr int ProbabilityWheelStep = 10;  // percent a notch

// The next probability a wheel notch gives: the next multiple of 10 % up or down, within 10 to
// 100 (a lower one set in the popup only rises).
int steppedProbability(int percent, bool up);

// The popup of one cell: each change is one step of the history.
class CellGroovePopup : public QFrame {
public:
    CellGroovePopup(QWidget* owner, Document& d, int pattern, int line, int step);

private:
    void showCell();
    void setCondition(int loop, int everyLoops);
    Document& d_;
    int pattern_, line_, step_;
};
