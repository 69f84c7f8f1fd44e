/*
 * Asks in a modal dialog how to change the velocities of a rectangle of cells, then applies the
 * answer. One table lays out the controls; a second ties each radio button to its number fields
 * and their starting texts. runVelocityDialog walks the second table to prepare the fields, runs
 * the dialog and calls the one document function that belongs to the checked button. The document
 * is not touched before Ok.
 */
#include "ui/pattern/velocity_dialog.h"

#include <QLineEdit>
#include <QRadioButton>

#include "document/document.h"
#include "document/pattern_selection.h"
#include "ui/pattern/pattern_dialogs.h"
#include "ui/widgets/table_dialog.h"

namespace {

using platform::ControlSpec;
using namespace platform;  // style bits

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
constexpr uint32_t Tab = Child | WS_TABSTOP;
constexpr uint32_t NumberField = Tab | WS_BORDER | ES_NUMBER;

// The fixed texts carry -1 because nothing looks them up; controls that are read or set by id have
// one of their own.
constexpr ControlSpec VelocityControls[] = {
    {"Set to", VelocitySetButton, ButtonClass, Tab | BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 50, 10},
    {"", VelocitySetField, EditClass, NumberField, 64, 9, 24, 12},
    {"(1 to 127)", -1, StaticClass, Child | SS_LEFT, 92, 11, 70, 8},
    {"Scale by", VelocityScaleButton, ButtonClass, Child | BS_AUTORADIOBUTTON, 10, 28, 50, 10},
    {"", VelocityScaleField, EditClass, NumberField, 64, 27, 24, 12},
    {"% (1 to 999)", -1, StaticClass, Child | SS_LEFT, 92, 29, 70, 8},
    {"Ramp from", VelocityRampButton, ButtonClass, Child | BS_AUTORADIOBUTTON, 10, 46, 50, 10},
    {"", VelocityRampFromField, EditClass, NumberField, 64, 45, 24, 12},
    {"to", -1, StaticClass, Child | SS_CENTER, 88, 47, 14, 8},
    {"", VelocityRampToField, EditClass, NumberField, 102, 45, 24, 12},
    {"at the last step", -1, StaticClass, Child | SS_LEFT, 130, 47, 60, 8},
    {"Ok", DialogOk, ButtonClass, Tab | BS_DEFPUSHBUTTON, 40, 68, 45, 14},
    {"Cancel", DialogCancel, ButtonClass, Tab | BS_PUSHBUTTON, 105, 68, 45, 14},
};

// A field id of 0 ends the row, so 0 cannot serve as a real field's id.
struct Choice {
    int button;
    int fields[2];  // 0: no second field
    const char* start[2];
};
constexpr Choice Choices[] = {
    {VelocitySetButton, {VelocitySetField, 0}, {"100", nullptr}},
    {VelocityScaleButton, {VelocityScaleField, 0}, {"100", nullptr}},
    {VelocityRampButton, {VelocityRampFromField, VelocityRampToField}, {"40", "127"}},
};

}  // namespace

int runVelocityDialog(QWidget* owner, Document& d, int pattern, const CellRect& cells)
{
    TableDialog dialog(owner, VelocityControls, QStringLiteral("Velocity"), 196, 90);
    // Reads the text when it is called, so after Ok it gives what then stands in the field, not
    // the starting text.
    auto number = [&dialog](int field) { return leadingNumber(controlById<QLineEdit>(&dialog, field)->text()); };
    for (const Choice& choice : Choices) {
        auto* button = controlById<QRadioButton>(&dialog, choice.button);
        for (int i = 0; i < 2 && choice.fields[i] != 0; ++i) {
            auto* field = controlById<QLineEdit>(&dialog, choice.fields[i]);
            // Three digits hold the largest value named in the dialog, 999 percent.
            field->setMaxLength(3);
            // setText does not emit textEdited, so filling in the starting values moves no radio
            // button; only typing does.
            field->setText(QString::fromLatin1(choice.start[i]));
            // Typing a value chooses its line.
            QObject::connect(field, &QLineEdit::textEdited, button, [button] { button->setChecked(true); });
        }
    }
    controlById<QRadioButton>(&dialog, VelocitySetButton)->setChecked(true);
    controlById<QLineEdit>(&dialog, VelocitySetField)->setFocus();
    // 1 is QDialog::Accepted; any other result leaves before a field is read.
    if (dialog.exec() != 1) return 0;
    if (controlById<QRadioButton>(&dialog, VelocityScaleButton)->isChecked())
        scaleVelocity(d, pattern, cells, number(VelocityScaleField));
    else if (controlById<QRadioButton>(&dialog, VelocityRampButton)->isChecked())
        rampVelocity(d, pattern, cells, number(VelocityRampFromField), number(VelocityRampToField));
    else
        setVelocity(d, pattern, cells, number(VelocitySetField));
    return 1;
}
