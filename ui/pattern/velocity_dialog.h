#pragma once
// "Velocity": sets, scales or ramps the velocities of the filled cells of a rectangle, as one
// edit; Cancel changes nothing.

struct CellRect;
struct Document;
class QWidget;

// Control ids.
constexpr int VelocitySetButton = 1201;
constexpr int VelocityScaleButton = 1202;
constexpr int VelocityRampButton = 1203;
constexpr int VelocitySetField = 1211;
constexpr int VelocityScaleField = 1212;
constexpr int VelocityRampFromField = 1213;
constexpr int VelocityRampToField = 1214;

// 1 after Ok, else 0.
int runVelocityDialog(QWidget* owner, Document& d, int pattern, const CellRect& cells);
