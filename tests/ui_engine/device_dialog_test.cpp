// The "Device Configuration" dialog: its lists, the immediate storing of a selection, and what
// Ok and Escape do with MIDI thru.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "engine/devices.h"
#include "engine/engine_state.h"
#include "engine/pelosyn.h"
#include "platform/midi_services.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "platform/timer_services.h"
#include "support/test_support.h"
#include "ui/engine/control_table.h"
#include "ui/engine/device_dialog.h"

namespace engine_tests {
namespace {

using engine::DeviceDialog;
using platform::controlById;

// Reads past the dialog, straight from the settings. No value at all comes back as nullopt, which
// the tests keep apart from a stored "OFF".
std::optional<std::string> stored(const char* valueName)
{
    return platform::readSetting(platform::MidiSettingsKey, valueName);
}

// One QApplication serves the whole suite, while the settings and the test devices are set up anew
// for each test. A test therefore starts with nothing stored and writes what it needs before it
// builds a dialog, which reads the settings as it is constructed.
class DeviceDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "tests_engine";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a test never needs a display
        application = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        // Deleted here rather than at exit, so that the test without a GUI further down finds no
        // application instance.
        delete application;
        application = nullptr;
    }
    void SetUp() override { platform::installTestMidiDevices(); }

    static QStringList rows(QListWidget* list)
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
        return texts;
    }
    // The id must belong to a label of the dialog, since the result is used without a null check.
    static QString selectedText(QWidget* dialog, int id) { return controlById<QLabel>(dialog, id)->text(); }
    static void pressKey(QWidget* dialog, int key)
    {
        // sendEvent returns after the dialog has handled the key, so a test can check the outcome
        // on the next line. The key goes to the dialog itself, whichever control has the focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(dialog, &press);
    }

    static QApplication* application;
    testing_support::PrivateSettings settings_;
};
QApplication* DeviceDialogTest::application = nullptr;

TEST_F(DeviceDialogTest, BuildsTheControlsOfItsTable)
{
    platform::writeSetting(platform::MidiSettingsKey, "Output", "Unplugged Synth");
    DeviceDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Device Configuration");
    struct Case {
        int id;
        const char* className;
        const char* text;
    };
    // The list boxes have no text to compare: they are neither labels nor buttons, so both casts
    // below skip them and the nullptr is never used.
    const Case cases[] = {{101, "LISTBOX", nullptr},
                          {102, "STATIC", "<none>"},
                          {103, "LISTBOX", nullptr},
                          {104, "STATIC", "<none>"},
                          {105, "BUTTON", "Midi Thru (Rec Mode)"},
                          {1, "BUTTON", "Ok"}};
    for (const Case& c : cases) {
        QWidget* control = controlById(&dialog, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(platform::controlClassName(control), c.className);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_EQ(label->text(), c.text);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            EXPECT_EQ(button->text(), c.text);
        }
    }
    EXPECT_TRUE(controlById<QPushButton>(&dialog, engine::IDC_OK)->isDefault());
    EXPECT_FALSE(controlById<QCheckBox>(&dialog, engine::IDC_MIDI_THRU)->isChecked());
    // The expected sizes are computed from the dialog's own font, so the test holds whatever font
    // the machine has. With units of 2 by 2 the dialog would be 472 by 334 pixels and the output
    // list 206 by 136 at (258, 36).
    const platform::LayoutUnits units = platform::computeLayoutUnits(dialog.font());
    // "CONFIGURA" grown by one line at the bottom for the timer's priority.
    EXPECT_EQ(dialog.size(), QSize(236 * units.x, 167 * units.y));
    EXPECT_EQ(controlById<QLabel>(&dialog, engine::IDC_TIMER_PRIORITY)->text(),
              QStringLiteral("Timer: %1").arg(QString::fromStdString(platform::timerPriorityText())));
    EXPECT_TRUE(controlById<QLabel>(&dialog, engine::IDC_TIMER_PRIORITY)->text().contains("priority"));
    EXPECT_EQ(controlById(&dialog, engine::IDC_OUTPUT_LIST)->geometry(), QRect(129 * units.x, 18 * units.y, 103 * units.x, 68 * units.y));
    EXPECT_EQ(controlById<QListWidget>(&dialog, engine::IDC_OUTPUT_LIST)->currentRow(), -1);  // no selection at first
    // The dialog is never shown here, so isVisible() would be false for every control;
    // isVisibleTo() tells whether the note would appear along with the dialog.
    EXPECT_FALSE(controlById<QLabel>(&dialog, engine::IDC_FIRST_CHOICE_NOTE)->isVisibleTo(&dialog));
}

TEST_F(DeviceDialogTest, FirstOpeningSelectsTheBuiltInSynthesizerAndSaysSo)
{
    // The choice is made only while no output is stored; with a value left over from elsewhere the
    // rest of the test would mean nothing.
    ASSERT_EQ(stored("Output"), std::nullopt);
    DeviceDialog dialog;
    auto* list = controlById<QListWidget>(&dialog, engine::IDC_OUTPUT_LIST);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->text(), platform::SynthesizerProductName);
    EXPECT_EQ(selectedText(&dialog, engine::IDC_OUTPUT_SELECTED), platform::SynthesizerProductName);
    auto* note = controlById<QLabel>(&dialog, engine::IDC_FIRST_CHOICE_NOTE);
    EXPECT_TRUE(note->isVisibleTo(&dialog));
    EXPECT_TRUE(note->text().contains("built-in synthesizer")) << note->text().toStdString();
    // Together with the width check this makes sure the note is neither outside the dialog nor cut
    // off.
    EXPECT_TRUE(dialog.rect().contains(note->geometry()));
    EXPECT_GE(note->width(), note->sizeHint().width());
    // Stored at once, so that Escape too leaves the program playing on it.
    dialog.show();
    pressKey(&dialog, Qt::Key_Escape);
    EXPECT_EQ(stored("Output"), platform::SynthesizerProductName);
    // uint32_t(-1) is the synthesizer's own device number, not a sign that nothing was found; the
    // recorder has number 0.
    EXPECT_EQ(engine::FindOutputDevice(), uint32_t(-1));
    // Once a choice is stored the dialog shows it and chooses nothing itself.
    platform::writeSetting(platform::MidiSettingsKey, "Output", platform::TestRecorderName);
    // The stored recorder selects no row in the list; it appears in the label next to it, as
    // another test checks.
    DeviceDialog again;
    EXPECT_TRUE(controlById<QListWidget>(&again, engine::IDC_OUTPUT_LIST)->selectedItems().isEmpty());
    EXPECT_FALSE(controlById<QLabel>(&again, engine::IDC_FIRST_CHOICE_NOTE)->isVisibleTo(&again));
    EXPECT_EQ(stored("Output"), platform::TestRecorderName);
}

TEST_F(DeviceDialogTest, OutputListHasTheMapperFirstAndStoresTheChosenName)
{
    DeviceDialog dialog;
    auto* list = controlById<QListWidget>(&dialog, engine::IDC_OUTPUT_LIST);
    const QStringList texts = rows(list);
    // The synthesizer's row is not part of the device count, so row n stands for device n - 1: row
    // 0 for -1, row 1 for 0.
    ASSERT_EQ(texts.size(), int(platform::midiOutGetNumDevs()) + 1);
    EXPECT_EQ(texts[0], platform::SynthesizerProductName);
    EXPECT_EQ(texts[1], platform::TestRecorderName);

    // Changing the current row by code counts as a choice just as a click does, and label and
    // settings follow without Ok.
    list->setCurrentRow(0);
    EXPECT_EQ(selectedText(&dialog, engine::IDC_OUTPUT_SELECTED), platform::SynthesizerProductName);
    EXPECT_EQ(stored("Output"), platform::SynthesizerProductName);
    EXPECT_EQ(engine::FindOutputDevice(), uint32_t(-1));

    list->setCurrentRow(1);
    EXPECT_EQ(selectedText(&dialog, engine::IDC_OUTPUT_SELECTED), platform::TestRecorderName);
    EXPECT_EQ(stored("Output"), platform::TestRecorderName);
    EXPECT_EQ(engine::FindOutputDevice(), 0u);
}

TEST_F(DeviceDialogTest, ShowsTheStoredChoicesAndKeepsAnUnknownOne)
{
    platform::writeSetting(platform::MidiSettingsKey, "Output", platform::TestRecorderName);
    platform::writeSetting(platform::MidiSettingsKey, "Input", "Unplugged Pad");
    platform::writeSetting(platform::MidiSettingsKey, "Midi Thru", "ON");
    DeviceDialog dialog;
    EXPECT_EQ(selectedText(&dialog, engine::IDC_OUTPUT_SELECTED), platform::TestRecorderName);
    EXPECT_EQ(selectedText(&dialog, engine::IDC_INPUT_SELECTED), "<none>");
    EXPECT_TRUE(controlById<QCheckBox>(&dialog, engine::IDC_MIDI_THRU)->isChecked());
    const QStringList inputs = rows(controlById<QListWidget>(&dialog, engine::IDC_INPUT_LIST));
    ASSERT_FALSE(inputs.isEmpty());
    EXPECT_EQ(inputs[0], platform::TestInputName);
    dialog.reject();
    EXPECT_EQ(stored("Input"), "Unplugged Pad");
    EXPECT_EQ(stored("Midi Thru"), "ON");
}

TEST_F(DeviceDialogTest, EscapeKeepsTheNewInputAndDropsTheThruChange)
{
    // Stored beforehand, so that the check after Escape compares with a definite "OFF" and not
    // with a missing value.
    platform::writeSetting(platform::MidiSettingsKey, "Midi Thru", "OFF");
    DeviceDialog dialog;
    dialog.show();
    // The input list has no synthesizer row in front: row 0 is already the first device.
    controlById<QListWidget>(&dialog, engine::IDC_INPUT_LIST)->setCurrentRow(0);
    EXPECT_EQ(selectedText(&dialog, engine::IDC_INPUT_SELECTED), platform::TestInputName);
    controlById<QCheckBox>(&dialog, engine::IDC_MIDI_THRU)->setChecked(true);
    pressKey(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(stored("Input"), platform::TestInputName);
    EXPECT_EQ(stored("Midi Thru"), "OFF");
    // The running engine must not have picked up the ticked box either; the setting alone would
    // not show that.
    EXPECT_EQ(engine::engineState().ThruEnabled.load(), 0);
}

TEST_F(DeviceDialogTest, OkStoresThruAndSwitchesItAtOnce)
{
    struct Case {
        bool checked;
        const char* value;
    };
    // The order matters: the first round leaves "ON" stored and the engine's flag at 1, so the
    // second proves that Ok also switches thru off again.
    for (const Case& c : {Case{true, "ON"}, Case{false, "OFF"}}) {
        DeviceDialog dialog;
        dialog.show();
        controlById<QCheckBox>(&dialog, engine::IDC_MIDI_THRU)->setChecked(c.checked);
        controlById<QPushButton>(&dialog, engine::IDC_OK)->click();
        // 1 is QDialog::Accepted; Escape gives Rejected, which is 0.
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(stored("Midi Thru"), c.value);
        EXPECT_EQ(engine::engineState().ThruEnabled.load(), c.checked ? 1 : 0);
    }
}

// Each box goes through three dialogs on the same settings: Escape after ticking, Ok after
// ticking, then a new dialog that must show the tick and store its removal.
TEST_F(DeviceDialogTest, SyncBoxesShowTheStoredChoiceAndOnlyOkStoresThem)
{
    struct Case {
        int id;
        const char* valueName;
        const char* text;
    };
    const Case cases[] = {{106, "Send MIDI Clock", "Send MIDI Clock"},
                          {107, "Follow JACK Transport", "Follow JACK Transport"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueName);
        {
            DeviceDialog dialog;  // nothing stored, or "OFF" by the Ok of the case before: off
            auto* box = controlById<QCheckBox>(&dialog, c.id);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), c.text);
            EXPECT_FALSE(box->isChecked());
            // Compared with what was there before and not with "OFF", since in the first round
            // nothing is stored and Escape must not write even an "OFF".
            const std::optional<std::string> before = stored(c.valueName);
            EXPECT_NE(before, "ON");
            dialog.show();
            box->setChecked(true);
            pressKey(&dialog, Qt::Key_Escape);
            EXPECT_EQ(stored(c.valueName), before);
        }
        {
            DeviceDialog dialog;
            dialog.show();
            controlById<QCheckBox>(&dialog, c.id)->setChecked(true);
            controlById<QPushButton>(&dialog, engine::IDC_OK)->click();
            EXPECT_EQ(stored(c.valueName), "ON");
        }
        // A new dialog, because only one built after the Ok shows that the stored "ON" is read
        // back.
        DeviceDialog dialog;
        EXPECT_TRUE(controlById<QCheckBox>(&dialog, c.id)->isChecked());
        controlById<QCheckBox>(&dialog, c.id)->setChecked(false);
        controlById<QPushButton>(&dialog, engine::IDC_OK)->click();
        // Clearing the box writes "OFF"; it does not remove the value.
        EXPECT_EQ(stored(c.valueName), "OFF");
    }
}

TEST_F(DeviceDialogTest, TakingTheFocusSelectsNoRowAndStoresNothing)
{
    // With an absent device stored, the dialog makes no first choice of its own, so any change
    // found at the end comes from the focus.
    platform::writeSetting(platform::MidiSettingsKey, "Output", "Unplugged Synth");
    DeviceDialog dialog;
    dialog.show();
    auto* outputs = controlById<QListWidget>(&dialog, engine::IDC_OUTPUT_LIST);
    // A Qt item view without a current row can make one current when it gains the focus by Tab.
    // The dialog must not take that for a choice, or tabbing through it would replace the stored
    // device.
    outputs->setFocus(Qt::TabFocusReason);
    // Lets the events caused by the first list's focus run before the focus moves on.
    QApplication::processEvents();
    controlById<QListWidget>(&dialog, engine::IDC_INPUT_LIST)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(outputs->selectedItems().isEmpty());
    EXPECT_EQ(selectedText(&dialog, engine::IDC_OUTPUT_SELECTED), "<none>");
    pressKey(&dialog, Qt::Key_Escape);
    EXPECT_EQ(stored("Output"), "Unplugged Synth");
    EXPECT_EQ(stored("Input"), std::nullopt);
}

TEST_F(DeviceDialogTest, ShowsTheLatencyOfTheStoredAndTheChosenOutput)
{
    {
        // Must precede the dialog, which looks up the latency of the stored output as it is built.
        platform::writeSetting(platform::MidiSettingsKey, "Output", "Unplugged Synth");
        DeviceDialog dialog;  // no present output: nothing to tell
        EXPECT_EQ(selectedText(&dialog, engine::IDC_OUTPUT_LATENCY), "");
    }
    platform::writeSetting(platform::MidiSettingsKey, "Output", platform::TestRecorderName);
    DeviceDialog dialog;
    // The recorder sends at once.
    EXPECT_EQ(selectedText(&dialog, engine::IDC_OUTPUT_LATENCY), "Latency: 0 ms");
    const QStringList outputs = rows(controlById<QListWidget>(&dialog, engine::IDC_OUTPUT_LIST));
    for (int row = 0; row < outputs.size(); ++row) {
        controlById<QListWidget>(&dialog, engine::IDC_OUTPUT_LIST)->setCurrentRow(row);
        // Row 0 asks about device -1, the synthesizer, and row 1 about device 0, the recorder.
        const uint32_t microseconds = platform::midiOutGetDevLatency(row - 1);
        // Zero is written without a decimal, anything else with one: 12345 microseconds become
        // "Latency: 12.3 ms".
        const QString expected = microseconds == 0
                                     ? QStringLiteral("Latency: 0 ms")
                                     : QStringLiteral("Latency: %1 ms").arg(microseconds / 1000.0, 0, 'f', 1);
        EXPECT_EQ(selectedText(&dialog, engine::IDC_OUTPUT_LATENCY), expected) << outputs[row].toStdString();
    }
}

TEST_F(DeviceDialogTest, SoundFontChoiceIsStoredAtOnceAndCancelKeepsIt)
{
    // The two escaped bytes are one non-ASCII letter in UTF-8, so the test also shows that such a
    // path survives both the settings and the label.
    std::optional<std::string> answer = "/music/fonts/Drums \xc3\x9c.sf2";
    int asked = 0;
    // Takes the place of the file dialog, which would wait for a user. It captures the local
    // variables by reference, so changing the answer later changes what the next click gets.
    engine::setSoundFontChooser([&](QWidget*) {
        ++asked;
        return answer;
    });
    DeviceDialog dialog;
    auto* button = controlById<QPushButton>(&dialog, engine::IDC_SOUNDFONT);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "SoundFont...");
    EXPECT_FALSE(button->toolTip().isEmpty());
    EXPECT_EQ(selectedText(&dialog, engine::IDC_SOUNDFONT_NAME), "");
    button->click();
    EXPECT_EQ(asked, 1);
    // Already stored while the dialog is open, with neither Ok nor Escape pressed.
    EXPECT_EQ(stored("SoundFont"), answer);
    // The label shows the file name without its folders.
    EXPECT_EQ(selectedText(&dialog, engine::IDC_SOUNDFONT_NAME), QString::fromStdString("Drums \xc3\x9c.sf2"));
    // An empty optional is the chooser's way of saying cancelled; the button must then leave the
    // stored path alone.
    answer.reset();  // cancelled
    button->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stored("SoundFont"), "/music/fonts/Drums \xc3\x9c.sf2");
    // The chooser outlives the dialog and refers to local variables of this test, so it has to go
    // before they do.
    engine::setSoundFontChooser({});
}

// Uses plain TEST and not the fixture, whose suite would create the QApplication that must be
// absent here.
TEST(DeviceDialogWithoutGui, ConfigureReturnsOneAndSaysWhy)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    testing_support::PrivateSettings settings;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rvConfigure(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Device Configuration"), std::string::npos);
    // Returning early must leave no trace: not even the settings key may have been created.
    EXPECT_FALSE(platform::settingsKeyExists(platform::MidiSettingsKey));
}

}  // namespace
}  // namespace engine_tests
