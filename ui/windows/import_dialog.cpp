/*
 * Gathers what a MIDI import needs before the document is touched, then runs the import from those
 * answers. The path goes from the chooser to the settings dialog, whose accepted fields decide
 * which keys of the opened file need a question. The answers, the settings and the opened source
 * travel together in one MidiImportChoice. Cancelling the chooser or the settings dialog ends the
 * sequence with no choice, while cancelling a key question only marks that key as skipped.
 * importChosenMidiFile comes last and asks nothing itself.
 */
#include "ui/windows/import_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "document/document.h"
#include "ui/widgets/file_chooser.h"

namespace {

using namespace platform;

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
// Shared by the captions that no code looks up, so it need not be unique as the ids given to
// controlById must be.
constexpr int NoId = -1;

constexpr ControlSpec ImportControls[] = {
    {"Filename:", NoId, StaticClass, Child | SS_CENTER, 10, 4, 41, 8},
    {"", ImportSettingsDialog::FileNameId, StaticClass, Child | SS_CENTER, 53, 4, 79, 8},
    {"", 5501, ButtonClass, Child | BS_GROUPBOX, 5, 14, 126, 54},
    {"Import measures:", NoId, StaticClass, Child | SS_CENTER, 41, 22, 59, 8},
    {"from:", NoId, StaticClass, Child | SS_LEFT, 8, 36, 17, 8},
    {"", ImportSettingsDialog::FromId, EditClass, Child | WS_BORDER | WS_TABSTOP, 28, 34, 21, 12},
    {"to:", NoId, StaticClass, Child | SS_LEFT, 83, 37, 16, 8},
    {"", ImportSettingsDialog::ToId, EditClass, Child | WS_BORDER | WS_TABSTOP, 102, 34, 21, 12},
    {"Channel filter:", NoId, StaticClass, Child | SS_LEFT, 8, 53, 59, 8},
    {"", ImportSettingsDialog::ChannelId, EditClass, Child | WS_BORDER | WS_TABSTOP, 107, 51, 16, 12},
    {"Append to existing Patterns", ImportSettingsDialog::AppendId, ButtonClass, Child | BS_AUTOCHECKBOX | WS_TABSTOP,
     8, 72, 121, 12},
    {"Ok", IDOK, ButtonClass, Child | BS_DEFPUSHBUTTON | WS_TABSTOP, 22, 97, 41, 14},
    {"Cancel", IDCANCEL, ButtonClass, Child | BS_PUSHBUTTON | WS_TABSTOP, 79, 97, 41, 14},
};

constexpr ControlSpec UnknownKeyControls[] = {
    {"UNKNOWN KEY #:", NoId, StaticClass, Child | SS_LEFT, 35, 11, 76, 8},
    {"", UnknownKeyDialog::KeyNumberId, StaticClass, Child | SS_LEFT, 113, 11, 12, 8},
    {"", 1958, ButtonClass, Child | BS_GROUPBOX, 5, 24, 153, 24},
    {"I've encountered a key number you don't have in your actual Drum Kit.", NoId, StaticClass, Child | SS_CENTER, 17,
     31, 139, 19},
    {"Replace with instrument:", NoId, StaticClass, Child | SS_LEFT, 16, 58, 85, 8},
    {"", UnknownKeyDialog::InstrumentListId, ComboBoxClass, Child | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 108, 56,
     49, 84},
    {"Ok", IDOK, ButtonClass, Child | BS_DEFPUSHBUTTON | WS_TABSTOP, 27, 90, 41, 14},
    {"Cancel", IDCANCEL, ButtonClass, Child | BS_PUSHBUTTON | WS_TABSTOP, 98, 90, 41, 14},
};

const FileChoice ImportChoice{false, "Import a MidiFile", "Standard MIDI (*.mid)", "*.mid", "mid", false};

// GetDlgItemInt, unsigned: empty or non-numeric text gives 0.
uint32_t fieldNumber(const QWidget* dialog, int id)
{
    // toUInt also fails on a sign such as "-3" and on a number too large for 32 bits, so those
    // read as 0 as well, while " 12 " gives 12 after the trim.
    bool ok = false;
    const uint32_t value = controlById<QLineEdit>(dialog, id)->text().trimmed().toUInt(&ok);
    return ok ? value : 0;
}

// The wait cursor for as long as the file is read.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // gives it on an early return or an exception too, and copying is deleted because a copy would
    // restore twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The path serves only to show the file's name here; the dialog does not open the file.
ImportSettingsDialog::ImportSettingsDialog(QWidget* owner, Document& d, const std::string& path)
    : TableDialog(owner, ImportControls, QStringLiteral("Import Settings"), 142, 124), document_(d)
{
    controlById<QLabel>(this, FileNameId)->setText(QString::fromStdString(FileNamePart(path)));
    controlById(this, FromId)->setFocus();
}

// Reads the controls afresh at each call, so it serves both the check on "Ok" and the caller after
// exec() has returned, as long as the dialog object lives.
ImportSettings ImportSettingsDialog::settings() const
{
    ImportSettings settings;
    settings.ImportFrom = fieldNumber(this, FromId);
    settings.ImportTo = fieldNumber(this, ToId);
    settings.ChannelFilter = fieldNumber(this, ChannelId);
    settings.AppendMode = controlById<QCheckBox>(this, AppendId)->isChecked();
    return settings;
}

void ImportSettingsDialog::command(int id)
{
    if (id == IDOK) {
        // Settings that draw a warning leave the dialog open with the fields as typed. The result
        // 1 is what askMidiImportOf compares with, so the two must stay in step.
        if (const Warning warning = importSettingsWarning(document_, settings()))
            ShowWarning(document_, warning);
        else
            done(1);
    } else if (id == IDCANCEL) {
        done(0);
    }
}

UnknownKeyDialog::UnknownKeyDialog(QWidget* owner, const Document& d, int key)
    : TableDialog(owner, UnknownKeyControls, QStringLiteral("Unknown Key"), 165, 114)
{
    controlById<QLabel>(this, KeyNumberId)->setText(QString::number(key));
    instruments_ = controlById<QComboBox>(this, InstrumentListId);
    // Items are added in line order with none left out, so a row of the box is the line number
    // itself and command() can use currentIndex() unconverted.
    for (int line = 0; line < LinesPerPattern; ++line) {
        const std::string_view name = instrumentName(d, line);
        // A string_view need not end in a zero byte, so the length is passed along with the
        // pointer.
        instruments_->addItem(QString::fromLatin1(name.data(), qsizetype(name.size())));
    }
    // Starts with nothing selected, so that a hasty "Ok" cannot assign the first instrument by
    // default.
    instruments_->setCurrentIndex(-1);
}

void UnknownKeyDialog::command(int id)
{
    if (id == IDOK) {
        // Without a chosen instrument there is no line to answer: the question stays open.
        const int line = instruments_->currentIndex();
        if (line >= 0 && line < LinesPerPattern) {
            answer_ = line;
            accept();
        }
    } else if (id == IDCANCEL) {
        answer_ = SkippedKeyLine;
        done(0);
    }
}

int askUnknownKey(QWidget* owner, const Document& d, int key)
{
    UnknownKeyDialog question(owner, d, key);
    // The result of exec() is not needed: answer() already tells a chosen line from a skipped key,
    // however the dialog was closed.
    question.exec();
    return question.answer();
}

std::optional<MidiImportChoice> askMidiImport(QWidget* owner, Document& d)
{
    const auto path = chooseFile(owner, ImportChoice);
    if (!path) return std::nullopt;
    return askMidiImportOf(owner, d, *path);
}

std::optional<MidiImportChoice> askMidiImportOf(QWidget* owner, Document& d, const std::string& path)
{
    ImportSettingsDialog settingsDialog(owner, d, path);
    if (settingsDialog.exec() != 1) return std::nullopt;
    // The settings are read once here, and the same copy serves the key search below and the later
    // import.
    MidiImportChoice choice{{}, settingsDialog.settings(), {}};
    std::vector<int> keys;
    {
        // The inner block ends the wait cursor before the first key question appears; without it
        // the user would answer under a busy cursor.
        const WaitCursor wait;
        choice.source = openMidiImport(path);
        keys = unknownImportKeys(d, choice.source, choice.settings);
    }
    for (int key : keys) choice.keyLines[key] = askUnknownKey(owner, d, key);
    return choice;
}

WarningReport importChosenMidiFile(Document& d, const MidiImportChoice& choice)
{
    const WaitCursor wait;
    // Stands in for the dialog during the import by looking up the stored answers. find() is used
    // because the choice is const and operator[] would insert.
    const auto answer = [&choice](int key) {
        const auto found = choice.keyLines.find(key);
        return found == choice.keyLines.end() ? int(SkippedKeyLine) : found->second;
    };
    return importMidiSource(d, choice.source, choice.settings, answer);
}
