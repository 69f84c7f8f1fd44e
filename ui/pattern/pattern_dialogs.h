#pragma once
// The dialogs and prompts of the pattern editing commands. Each is built from its control table
// in layout units; the modal ones are centred on their owner.

#include <QDialog>

#include <functional>
#include <optional>

struct Document;

// Dialog ids of the push buttons.
constexpr int DialogOk = 1;      // IDOK
constexpr int DialogCancel = 2;  // IDCANCEL

// Control ids.
constexpr int ClonePatternField = 104;
constexpr int RenameField = 101;
constexpr int AutoFillNameField = 1956;
constexpr int AutoFillPercentField = 1957;
constexpr int CopyLineFrom = 1101;
constexpr int CopyLineTo = 1102;
constexpr int DivisionButtonBase = 300;
constexpr int BeatsButtonBase = 330;
constexpr int TimeBaseText = 1060;
constexpr int TimeBaseList = 1054;

// "COPYPATT": the number of the pattern to clone, as typed; nothing when cancelled.
std::optional<int> askClonePatternNumber(QWidget* owner, const Document& d);
// "AUTOFILLEDIT" for a line of the current pattern; 1 after Ok, else 0.
int runAutoFillDialog(QWidget* owner, Document& d, int line);
// "COPYLINE" with the copy or the move procedure, on the current pattern. Each of these
// questions changes nothing when it is cancelled (its Cancel button, Escape or the close box).
void runCopyLineDialog(QWidget* owner, Document& d, bool move);
// "PATTERNAME": renames the current pattern.
void runRenameDialog(QWidget* owner, Document& d);
// "DIVISIONBOX" ("Div/Beat"): rescales the patterns to the chosen Division and beats per measure.
void runDivisionDialog(QWidget* owner, Document& d);
// "TIMEBASE"; 1 after Ok, else 0.
int runTimeBaseDialog(QWidget* owner, Document& d);

enum class ClickMode;
// The modeless prompt of a click mode ("CLEARBEAT", "CLEARINSTR", "AUTOFILL") over the frame.
QDialog* openClickPrompt(ClickMode mode, QWidget* frame);
// Runs `purge` under the wait cursor with the modeless notice "PURGING" over the frame.
void showPurgingNotice(QWidget* frame, const std::function<void()>& purge);

// The first three characters of a field read as a decimal number (0 when there is none).
int leadingNumber(const QString& text);
