#pragma once
// The popup of one line's groove, opened with Ctrl+right click on its name: its timing offset
// (early for a pushed hi-hat, late for a laid-back snare), mute and solo.

#include "ui/pattern/groove_popup.h"

// Control ids of the line popup.
constexpr int LineOffsetField = 2111;
constexpr int LineMuteBox = 2112;
constexpr int LineSoloBox = 2113;
constexpr int LinePopupTitle = 2114;

// The offset as the line names show it: "+8", "-12", empty for none.
QString lineOffsetText(int ms);

class LineGroovePopup : public GroovePopup {
public:
    LineGroovePopup(QWidget* owner, Document& d, int pattern, int line);

private:
    void showGroove() override;
    int pattern_, line_;
};
