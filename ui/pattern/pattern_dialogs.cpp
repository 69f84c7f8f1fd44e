/*
 * Builds small dialogs for pattern commands from control tables. A modal one fills its controls,
 * runs exec() and goes on only with a result of 1, so cancelling leaves the document as it was.
 * The notices are modeless instead: openNotice shows them at once and they delete themselves when
 * closed. Instrument names and pattern titles are converted from Latin-1 for display, and a new
 * title is converted back before it is stored.
 */
#include "ui/pattern/pattern_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <iterator>

#include "document/document.h"
#include "document/pattern_operations.h"
#include "document/session.h"
#include "ui/pattern/pattern_window.h"
#include "ui/widgets/table_dialog.h"
#include "ui/widgets/window_layout.h"

namespace {

using platform::ControlSpec;
using namespace platform;  // style bits

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
constexpr uint32_t Tab = Child | WS_TABSTOP;

constexpr ControlSpec ClonePatternControls[] = {
    {"Copy pattern #:", -1, StaticClass, Child | SS_LEFT, 10, 12, 60, 8},
    {"", ClonePatternField, EditClass, Tab | WS_BORDER | ES_NUMBER, 72, 10, 28, 12},
    {"to the next free pattern.", -1, StaticClass, Child | SS_LEFT, 10, 28, 130, 8},
    {"Ok", DialogOk, ButtonClass, Tab | BS_DEFPUSHBUTTON, 20, 46, 45, 14},
    {"Cancel", DialogCancel, ButtonClass, Tab | BS_PUSHBUTTON, 85, 46, 45, 14},
};

constexpr ControlSpec AutoFillControls[] = {
    {"You are generating pattern for:", -1, StaticClass, Child | SS_CENTER, 10, 8, 150, 8},
    {"", AutoFillNameField, StaticClass, Child | SS_CENTER, 10, 19, 150, 8},
    {"at current selected loudness.", -1, StaticClass, Child | SS_CENTER, 10, 30, 150, 8},
    {"Random Fill (%):", -1, StaticClass, Child | SS_LEFT, 30, 48, 62, 8},
    {"", AutoFillPercentField, EditClass, Tab | WS_BORDER | ES_NUMBER, 94, 46, 28, 12},
    {"Ok", DialogOk, ButtonClass, Tab | BS_DEFPUSHBUTTON, 28, 68, 45, 14},
    {"Cancel", DialogCancel, ButtonClass, Tab | BS_PUSHBUTTON, 97, 68, 45, 14},
};

constexpr ControlSpec CopyLineControls[] = {
    {"From line: ", -1, StaticClass, Child | SS_LEFT, 10, 12, 44, 8},
    {"", CopyLineFrom, ComboBoxClass, Tab | CBS_DROPDOWNLIST | WS_VSCROLL, 56, 10, 80, 14},
    {"To line: ", -1, StaticClass, Child | SS_LEFT, 10, 32, 44, 8},
    {"", CopyLineTo, ComboBoxClass, Tab | CBS_DROPDOWNLIST | WS_VSCROLL, 56, 30, 80, 14},
    {"Ok", DialogOk, ButtonClass, Tab | BS_DEFPUSHBUTTON, 20, 54, 45, 14},
    {"Cancel", DialogCancel, ButtonClass, Tab | BS_PUSHBUTTON, 85, 54, 45, 14},
};

constexpr ControlSpec RenameControls[] = {
    {"", RenameField, EditClass, Tab | WS_BORDER, 10, 10, 130, 12},
    {"OK", DialogOk, ButtonClass, Tab | BS_DEFPUSHBUTTON, 20, 30, 45, 14},
    {"Cancel", DialogCancel, ButtonClass, Tab | BS_PUSHBUTTON, 85, 30, 45, 14},
};

// Each radio button's id is a base plus the value it stands for, which is how runDivisionDialog
// finds it: 304 is 4 divisions, 333 is 3 beats. WS_GROUP opens each of the two groups, and only
// the first button of a group is a tab stop.
constexpr ControlSpec DivisionControls[] = {
    {"Division / beat", -1, ButtonClass, Child | BS_GROUPBOX, 6, 4, 78, 82},
    {"2", 302, ButtonClass, Tab | BS_AUTORADIOBUTTON | WS_GROUP, 14, 16, 28, 10},
    {"3", 303, ButtonClass, Child | BS_AUTORADIOBUTTON, 14, 29, 28, 10},
    {"4", 304, ButtonClass, Child | BS_AUTORADIOBUTTON, 14, 42, 28, 10},
    {"5", 305, ButtonClass, Child | BS_AUTORADIOBUTTON, 14, 55, 28, 10},
    {"6", 306, ButtonClass, Child | BS_AUTORADIOBUTTON, 14, 68, 28, 10},
    {"7", 307, ButtonClass, Child | BS_AUTORADIOBUTTON, 48, 16, 28, 10},
    {"8", 308, ButtonClass, Child | BS_AUTORADIOBUTTON, 48, 29, 28, 10},
    {"12", 312, ButtonClass, Child | BS_AUTORADIOBUTTON, 48, 42, 28, 10},
    {"16", 316, ButtonClass, Child | BS_AUTORADIOBUTTON, 48, 55, 28, 10},
    {"Beat / measure", -1, ButtonClass, Child | BS_GROUPBOX, 90, 4, 62, 44},
    {"3", 333, ButtonClass, Tab | BS_AUTORADIOBUTTON | WS_GROUP, 98, 16, 28, 10},
    {"4", 334, ButtonClass, Child | BS_AUTORADIOBUTTON, 98, 30, 28, 10},
    {"OK", DialogOk, ButtonClass, Tab | BS_DEFPUSHBUTTON, 98, 54, 45, 14},
    {"Cancel", DialogCancel, ButtonClass, Tab | BS_PUSHBUTTON, 98, 72, 45, 14},
};

constexpr ControlSpec TimeBaseControls[] = {
    {"", TimeBaseText, StaticClass, Child | SS_LEFT, 10, 8, 130, 8},
    {"&Ticks per Beat:", -1, StaticClass, Child | SS_LEFT, 10, 26, 60, 8},
    {"", TimeBaseList, ComboBoxClass, Tab | CBS_DROPDOWNLIST | WS_VSCROLL, 72, 24, 56, 14},
    {"Ok", DialogOk, ButtonClass, Tab | BS_DEFPUSHBUTTON, 20, 50, 45, 14},
    {"Cancel", DialogCancel, ButtonClass, Tab | BS_PUSHBUTTON, 85, 50, 45, 14},
};

// The prompts: two centred lines in a group box.
struct PromptTexts {
    const char* first;
    const char* second;
};
// Indexed by ClickMode, as are the titles below, so the rows must stay in the order of that enum's
// values.
constexpr PromptTexts ClickPromptTexts[] = {
    {"Click over the column", "you want to delete"},             // CLEARBEAT
    {"Click over the line ", "you want to delete"},              // CLEARINSTR
    {"Click over the instrument", "you want to auto-generate"},  // AUTOFILL
};
// Their titles: the commands that ask.
constexpr const char* ClickPromptTitles[] = {"Clear beat", "Clear a line", "Auto Generator"};
constexpr int PromptFirstLine = 201;
constexpr int PromptSecondLine = 202;
constexpr ControlSpec PromptControls[] = {
    {"", -1, ButtonClass, Child | BS_GROUPBOX, 4, 1, 112, 34},
    {"", PromptFirstLine, StaticClass, Child | SS_CENTER, 8, 11, 104, 9},
    {"", PromptSecondLine, StaticClass, Child | SS_CENTER, 8, 22, 104, 9},
};
constexpr ControlSpec PurgingControls[] = {
    {"", -1, ButtonClass, Child | BS_GROUPBOX, 4, 1, 152, 26},
    {"Purging empty Patterns... please wait.", PromptFirstLine, StaticClass, Child | SS_CENTER, 8, 11, 144, 9},
};

QString latin1Text(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

// Items are added in line order, so an item's index is its line number; runCopyLineDialog relies
// on that.
void fillWithInstruments(QComboBox* list, const Document& d)
{
    for (int line = 0; line < LinesPerPattern; ++line) list->addItem(latin1Text(instrumentName(d, line)));
    list->setCurrentIndex(0);
}

// A modeless tool window over the frame, near the top of its client area.
QDialog* openNotice(QWidget* frame, const QString& title, int width, int height, std::span<const ControlSpec> controls)
{
    auto* notice = new QDialog(frame, Qt::Tool);
    notice->setWindowTitle(title);
    // Closing also deletes the notice, so whoever holds the pointer must drop it once the notice
    // is closed.
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    notice->setFixedSize(width * LayoutUnitX(), height * LayoutUnitY());
    platform::createControls(notice, controls, {LayoutUnitX(), LayoutUnitY()});
    if (frame) {
        const QRect area = frame->geometry();
        // Centred across and a third of the way down: for a frame at 100 that is 800 wide, a
        // notice 240 wide starts at 100 + 560 / 2 = 380.
        notice->move(area.left() + (area.width() - notice->width()) / 2, area.top() + area.height() / 3);
    }
    notice->show();
    return notice;
}

}  // namespace

// Reads at most three characters and stops at the first that is no digit: "12a" gives 12, "1234"
// gives 123. Text that is empty or starts with another character gives 0, so the result lies
// within 0 to 999 and can't overflow.
int leadingNumber(const QString& text)
{
    int value = 0;
    for (QChar c : text.left(3)) {
        if (!c.isDigit()) break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// Returns the number as typed, counted from 1 like the one offered, or nothing when cancelled. An
// empty field gives 0 and the range isn't checked here, so that is left to the caller.
std::optional<int> askClonePatternNumber(QWidget* owner, const Document& d)
{
    TableDialog dialog(owner, ClonePatternControls, QStringLiteral("Copy Pattern"), 150, 68);
    auto* field = platform::controlById<QLineEdit>(&dialog, ClonePatternField);
    field->setText(QString::number(currentPattern(d) + 1));
    field->selectAll();
    field->setFocus();
    if (dialog.exec() != 1) return std::nullopt;
    return leadingNumber(field->text());
}

// Returns 1 once the fill has been run, 0 when cancelled. The percentage is handed on as typed: 0
// for an empty field, and up to 999.
int runAutoFillDialog(QWidget* owner, Document& d, int line)
{
    TableDialog dialog(owner, AutoFillControls, QStringLiteral("INSTRUMENT AUTO-FILL"), 170, 90);
    platform::controlById<QLabel>(&dialog, AutoFillNameField)->setText(latin1Text(instrumentName(d, line)));
    auto* field = platform::controlById<QLineEdit>(&dialog, AutoFillPercentField);
    field->setFocus();
    if (dialog.exec() != 1) return 0;
    AutoFill(d, currentPattern(d), line, leadingNumber(field->text()), timeSeededRandomSource());
    return 1;
}

// One dialog serves both commands; `move` only picks the title and the operation. Both lists start
// at the first line, and the same line chosen in both is passed on as such.
void runCopyLineDialog(QWidget* owner, Document& d, bool move)
{
    TableDialog dialog(owner, CopyLineControls, move ? QStringLiteral("Move a Line") : QStringLiteral("Copy a line"),
                       150, 76);
    auto* from = platform::controlById<QComboBox>(&dialog, CopyLineFrom);
    auto* to = platform::controlById<QComboBox>(&dialog, CopyLineTo);
    fillWithInstruments(from, d);
    fillWithInstruments(to, d);
    if (dialog.exec() != 1) return;
    if (move)
        MoveLine(d, currentPattern(d), from->currentIndex(), to->currentIndex());
    else
        CopyLine(d, currentPattern(d), from->currentIndex(), to->currentIndex());
}

void runRenameDialog(QWidget* owner, Document& d)
{
    TableDialog dialog(owner, RenameControls, QStringLiteral("Input new Pattern Title:"), 150, 52);
    auto* field = platform::controlById<QLineEdit>(&dialog, RenameField);
    // One less than TitleSize. Latin-1 takes one byte a character, so the limit in characters also
    // holds for the bytes handed to renamePattern.
    field->setMaxLength(TitleSize - 1);
    field->setText(latin1Text(patternTitle(d, currentPattern(d))));
    field->selectAll();
    field->setFocus();
    if (dialog.exec() != 1) return;
    renamePattern(d, currentPattern(d), field->text().toLatin1().toStdString());
}

void runDivisionDialog(QWidget* owner, Document& d)
{
    TableDialog dialog(owner, DivisionControls, QStringLiteral("Div/Beat"), 158, 92);
    SetChildFonts(&dialog);
    // A division without a button of its own marks none, hence the null check.
    if (auto* marked = platform::controlById<QRadioButton>(&dialog, DivisionButtonBase + d.values.Division))
        marked->setChecked(true);
    if (auto* marked = platform::controlById<QRadioButton>(&dialog, BeatsButtonBase + d.values.BeatsPerMeasure))
        marked->setChecked(true);
    if (dialog.exec() != 1) return;
    // Starts from the present value, so with no button marked the division stays as it is.
    int division = d.values.Division;
    for (uint16_t value : DivisionValues)
        if (auto* button = platform::controlById<QRadioButton>(&dialog, DivisionButtonBase + value);
            button && button->isChecked())
            division = value;
    // The dialog offers only two choices, so anything but a marked 3 counts as 4.
    auto* three = platform::controlById<QRadioButton>(&dialog, BeatsButtonBase + 3);
    const int beats = three && three->isChecked() ? 3 : 4;
    changeDivisionAndBeats(d, division, beats);
}

// Returns 1 when a time base was set, 0 when cancelled.
int runTimeBaseDialog(QWidget* owner, Document& d)
{
    TableDialog dialog(owner, TimeBaseControls, QStringLiteral("Time Base"), 150, 72);
    platform::controlById<QLabel>(&dialog, TimeBaseText)
        ->setText(QStringLiteral("Current Time Base: %1").arg(d.session.TimeBase));
    auto* list = platform::controlById<QComboBox>(&dialog, TimeBaseList);
    for (int32_t value : TimeBaseValues) list->addItem(QString::number(value));
    // The fourth entry is preselected whatever the current time base is; the label above the list
    // shows the current one.
    list->setCurrentIndex(3);
    if (dialog.exec() != 1) return 0;
    // currentIndex() is -1 with nothing selected; the clamp turns that into the first entry and
    // keeps the index inside the table.
    setTimeBase(d, TimeBaseValues[std::clamp(list->currentIndex(), 0, int(std::size(TimeBaseValues)) - 1)]);
    return 1;
}

// Returns at once with the prompt on screen and doesn't wait for the click. `mode` must have a row
// in both tables, as it is used as an index unchecked.
QDialog* openClickPrompt(ClickMode mode, QWidget* frame)
{
    QDialog* prompt = openNotice(frame, QString::fromLatin1(ClickPromptTitles[size_t(mode)]), 120, 38, PromptControls);
    const PromptTexts& texts = ClickPromptTexts[size_t(mode)];
    platform::controlById<QLabel>(prompt, PromptFirstLine)->setText(QString::fromLatin1(texts.first));
    platform::controlById<QLabel>(prompt, PromptSecondLine)->setText(QString::fromLatin1(texts.second));
    return prompt;
}

void showPurgingNotice(QWidget* frame, const std::function<void()>& purge)
{
    // Override cursors are stacked, so this one must be matched by the restore at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QDialog* notice = openNotice(frame, QStringLiteral("Purging"), 160, 30, PurgingControls);
    // purge() runs in this thread and holds up the event loop, so the notice is painted right now;
    // otherwise it could stay blank until the work is over.
    notice->repaint();
    purge();
    notice->close();
    QApplication::restoreOverrideCursor();
}
