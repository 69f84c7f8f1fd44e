#pragma once
// What the groove dialog and the cell popup share: a number field with arrows in their control
// tables, and the tips of their controls.

#include <QDoubleSpinBox>

#include <cstdint>
#include <span>

#include "ui/engine/control_table.h"

// The styles of their tables' controls: shown, and reached with Tab.
inline constexpr uint32_t ShownControl = platform::WS_CHILD | platform::WS_VISIBLE;
inline constexpr uint32_t TabControl = ShownControl | platform::WS_TABSTOP;

// The class name of a number field with arrows (a spin box): an edit made with the arrows, or
// with Enter or the focus leaving after typing, is one change, never every typed digit.
inline constexpr const char* SpinBoxClass = "SPINBOX";
// Registers the class with the control tables (once; every later call does nothing).
void registerSpinBoxClass();

struct SpinRange {
    int id;
    double minimum;
    double maximum;
    int decimals;
    double step;
};
// Sets each field's range, its decimals and its arrows' step.
void setSpinRanges(QWidget* window, std::span<const SpinRange> ranges);
// The field of that id, set to a value without telling anyone (a value read from the document).
void showSpinValue(QWidget* window, int id, double value);

struct ControlTip {
    int id;
    const char* text;
};
void setControlTips(QWidget* window, std::span<const ControlTip> tips);
