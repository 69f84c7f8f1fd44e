/*
 * Builds the modal About box from a constant control table. The constructor creates the controls,
 * gives them the shell's font, adjusts the labels and the frame, and then fixes and centres the
 * box. Since reject() is emptied, Ok's path to accept() is the one way out wired here.
 */
#include "ui/widgets/about_box.h"

#include <QLabel>
#include <QPushButton>

#include <array>

#include "tarvenoli_version.h"
#include "ui/engine/control_table.h"
#include "ui/widgets/window_layout.h"

namespace {
using namespace platform;

constexpr int NoId = -1;
constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
// Width and height are in layout units, like the table's coordinates; the constructor turns them
// into pixels.
constexpr int BoxWidth = 144;
constexpr int BoxHeight = 150;

constexpr std::array<ControlSpec, 7> AboutControls{{
    {"TARVENOLI PROFESSIONAL v. " TARVENOLI_VERSION, NoId, StaticClass, Child | SS_CENTER, 0, 8, 144, 8},
    {"Pattern-based Drums Editor/Sequencer", NoId, StaticClass, Child | SS_CENTER, 7, 27, 132, 8},
    {"This is one of several versions of our pattern composing products. For more info see the help topic: KVN "
     "Products.",
     NoId, StaticClass, Child | SS_CENTER | WS_BORDER, 3, 95, 136, 29},
    {"Ok", AboutBox::OkId, ButtonClass, Child | BS_PUSHBUTTON | WS_TABSTOP, 48, 130, 50, 14},
    {"for Linux", NoId, StaticClass, Child | SS_CENTER, 40, 17, 60, 8},
    {"Korvane Studios", NoId, StaticClass, Child | SS_CENTER, 29, 47, 85, 8},
    {"", AboutBox::TitleFrameId, ButtonClass, Child | BS_GROUPBOX, 1, -2, 141, 41},
}};
}  // namespace

AboutBox::AboutBox(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("dialog_10000"));
    setWindowTitle(QStringLiteral("Tarvenoli Professional"));
    setModal(true);
    const LayoutUnits units = layoutUnits();
    createControls(this, AboutControls, units);
    SetChildFonts(this);
    // The product note is far longer than one line of its 136-unit label, so without wrapping it
    // would be cut off.
    for (QLabel* label : findChildren<QLabel*>()) label->setWordWrap(true);
    // The frame of the title lines lies behind them.
    controlById(this, TitleFrameId)->lower();
    auto* ok = controlById<QPushButton>(this, OkId);
    ok->setDefault(true);
    // accept() does not pass through reject(), so it still closes the box; a window close request
    // ends in reject() and is ignored.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(BoxWidth * units.x, BoxHeight * units.y);
    CenterDialog(this);
}
