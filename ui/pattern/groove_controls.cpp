/*
 * Adapts spin boxes to the control tables and fills in controls looked up by id. The class has to
 * be registered before a table that uses it is created. An id without a matching control is
 * skipped.
 */
#include "ui/pattern/groove_controls.h"

#include <QSignalBlocker>

#include "ui/engine/control_table.h"

void registerSpinBoxClass()
{
    static const bool registered = [] {
        platform::registerControlClass(SpinBoxClass, [](const platform::ControlSpec&, QWidget* parent) -> QWidget* {
            auto* spin = new QDoubleSpinBox(parent);
            spin->setKeyboardTracking(false);
            spin->setFocusPolicy(Qt::StrongFocus);
            return spin;
        });
        return true;
    }();
    (void)registered;
}

void setSpinRanges(QWidget* window, std::span<const SpinRange> ranges)
{
    for (const SpinRange& range : ranges)
        if (auto* spin = platform::controlById<QDoubleSpinBox>(window, range.id)) {
            // Without the block, setting the range could move the value into it and emit
            // valueChanged, which would count as an edit.
            const QSignalBlocker quiet(spin);
            // Decimals go first because setRange rounds both limits to the decimals in force.
            spin->setDecimals(range.decimals);
            spin->setRange(range.minimum, range.maximum);
            spin->setSingleStep(range.step);
        }
}

void showSpinValue(QWidget* window, int id, double value)
{
    if (auto* spin = platform::controlById<QDoubleSpinBox>(window, id)) {
        const QSignalBlocker quiet(spin);
        spin->setValue(value);
    }
}

void setControlTips(QWidget* window, std::span<const ControlTip> tips)
{
    for (const ControlTip& tip : tips)
        if (QWidget* control = platform::controlById(window, tip.id)) control->setToolTip(QString::fromUtf8(tip.text));
}
