/*
 * Builds a modal dialog from a constant table of controls, fills it from the MIDI services, engine
 * state and settings store, and writes choices back. The constructor creates the controls first,
 * fills and ticks them next, and connects the signals after that, so showing the present state
 * stores nothing. A picked row travels from the list's selection signal to a slot, which turns the
 * row into a device id, asks for that device's name and stores the name. Output rows and ids are
 * tied together by MapperListed, which fillOutputs sets and outputSelected reads. The check boxes
 * wait for confirm, which stores them and applies them to the running engine.
 */
#include "ui/engine/device_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>
#include <utility>

#include "engine/devices.h"
#include "engine/engine_state.h"
#include "engine/transport_follow.h"
#include "platform/midi_services.h"
#include "platform/settings_store.h"
#include "platform/timer_services.h"
#include "ui/engine/control_table.h"
#include "ui/engine/name_text.h"

namespace engine {

namespace {

using namespace platform;

constexpr uint32_t ListStyle = WS_CHILD | WS_VISIBLE | LBS_NOTIFY | WS_VSCROLL | WS_BORDER;
constexpr uint32_t LabelStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;

// "CONFIGURA", in dialog units, in template order: the input side left, the output side right.
constexpr ControlSpec ConfigureControls[] = {
    {"", IDC_OUTPUT_LIST, ListBoxClass, ListStyle, 129, 18, 103, 68},
    {"Output devices:", -1, StaticClass, LabelStyle, 129, 9, 84, 8},
    {"Selected:", -1, StaticClass, LabelStyle, 131, 86, 81, 8},
    {"<none>", IDC_OUTPUT_SELECTED, StaticClass, LabelStyle | WS_BORDER, 129, 98, 103, 11},
    {"", IDC_INPUT_LIST, ListBoxClass, ListStyle, 6, 18, 103, 68},
    {"Input devices:", -1, StaticClass, LabelStyle, 8, 9, 81, 8},
    {"Selected:", -1, StaticClass, LabelStyle, 7, 86, 81, 8},
    {"<none>", IDC_INPUT_SELECTED, StaticClass, LabelStyle | WS_BORDER, 6, 98, 103, 11},
    {"Midi Thru (Rec Mode)", IDC_MIDI_THRU, ButtonClass, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 6, 114,
     82, 12},
    {"Ok", IDC_OK, ButtonClass, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 93, 137, 50, 14},
    // Sync, latency and the synthesizer's soundfont, in the room below the two sides.
    {"Send MIDI Clock", IDC_SEND_CLOCK, ButtonClass, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 6, 126, 82,
     12},
    {"Follow JACK Transport", IDC_FOLLOW_TRANSPORT, ButtonClass, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP,
     6, 138, 86, 12},
    {"", IDC_OUTPUT_LATENCY, StaticClass, LabelStyle | SS_NOPREFIX, 129, 111, 103, 8},
    {"SoundFont...", IDC_SOUNDFONT, ButtonClass, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 129, 121, 50, 13},
    {"", IDC_SOUNDFONT_NAME, StaticClass, LabelStyle | SS_NOPREFIX, 182, 123, 50, 8},
    {"", IDC_TIMER_PRIORITY, StaticClass, LabelStyle | SS_NOPREFIX, 6, 155, 226, 8},
    {"", IDC_FIRST_CHOICE_NOTE, StaticClass, LabelStyle | SS_NOPREFIX, 6, 166, 226, 8},
};

// Place and size in dialog units; the constructor multiplies them by the layout units, so with
// units of 2 by 2 the 236 by 167 frame becomes 472 by 334 pixels.
struct DialogFrame {
    int x, y, width, height;
};
// Taller than "CONFIGURA" by the timer's line at the bottom, and by the note below it when the
// dialog made the first choice of output.
constexpr DialogFrame ConfigureFrame = {87, 56, 236, 167};
// The note's label runs from 166 to 174, past the frame's height of 167; these 11 units raise the
// height to 178 and make room for it.
constexpr int NoteLineUnits = 11;
constexpr const char* FirstChoiceNote = "The built-in synthesizer is selected to start with.";
constexpr const char* ConfigureCaption = "Device Configuration";
constexpr const char* DialogFontFamily = "MS Sans Serif";
constexpr int DialogFontPoints = 8;
constexpr const char* NoneText = "<none>";
// These strings are the value names under MidiSettingsKey, so changing one makes a setting stored
// under the old name unreadable, even where the text equals a visible caption.
constexpr const char* ThruValue = "Midi Thru";
constexpr const char* SendClockValue = "Send MIDI Clock";
constexpr const char* FollowTransportValue = "Follow JACK Transport";
constexpr const char* SoundFontValue = "SoundFont";
constexpr const char* SoundFontTip = "The soundfont the built-in synthesizer plays";

// The check boxes that Ok stores as "ON" / "OFF" (all off when nothing is stored).
struct StoredCheckBox {
    int id;
    const char* valueName;
};
// The constructor and confirm both walk this table, so a box added here is read and stored alike;
// it also needs its entry in ConfigureControls, since both use the found control without a null
// check.
constexpr StoredCheckBox SyncCheckBoxes[] = {
    {IDC_SEND_CLOCK, SendClockValue},
    {IDC_FOLLOW_TRANSPORT, FollowTransportValue},
};

// Qt returns an empty path when the user cancels; that becomes nullopt, which chooseSoundFont
// takes as "leave the setting alone".
std::optional<std::string> askForSoundFont(QWidget* owner)
{
    const QString path = QFileDialog::getOpenFileName(owner, QStringLiteral("SoundFont"), QString(),
                                                      QStringLiteral("SoundFont files (*.sf2 *.sf3);;All files (*)"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

// Returns a reference to one function-local object, so that setSoundFontChooser can replace it by
// assignment; it is made on first use and starts as the file dialog.
SoundFontChooser& soundFontChooser()
{
    static SoundFontChooser chooser = askForSoundFont;
    return chooser;
}

// "Latency: 5.3 ms" from microseconds.
QString latencyText(uint32_t microseconds)
{
    // Zero is singled out to read "0 ms"; a small latency such as 20 microseconds still goes
    // through the rounding below and reads "0.0 ms".
    if (microseconds == 0) return QStringLiteral("Latency: 0 ms");
    return QStringLiteral("Latency: %1 ms").arg(double(microseconds) / 1000.0, 0, 'f', 1);
}

// The one selected row of a list, or -1: a row becomes selected only by the user (or a test
// acting as one), never by the list taking the focus.
int selectedRow(QListWidget* list)
{
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

// An id that is absent or belongs to something other than a QLabel is passed over quietly, unlike
// the direct controlById calls elsewhere, which need their control to exist.
void setSelectedText(QWidget* dialog, int id, const QString& text)
{
    if (auto* label = controlById<QLabel>(dialog, id)) label->setText(text);
}

void storeSetting(const char* valueName, const std::string& text)
{
    // A store that cannot be written is not reported.
    writeSetting(MidiSettingsKey, valueName, text);
}

}  // namespace

DeviceDialog::DeviceDialog()
{
    setWindowTitle(ConfigureCaption);
    setModal(true);
    QFont font(DialogFontFamily);
    font.setPointSize(DialogFontPoints);
    setFont(font);
    // Scaled by this dialog's own font rather than the process-wide layoutUnits(), so the controls
    // fit the text they show.
    const LayoutUnits units = computeLayoutUnits(font);
    setFixedSize(ConfigureFrame.width * units.x, ConfigureFrame.height * units.y);
    move(ConfigureFrame.x * units.x, ConfigureFrame.y * units.y);
    // Has to come before the calls below, which look the controls up by id and use them at once.
    createControls(this, ConfigureControls, units);

    // The lists are filled while their selection signals are still unconnected, so nothing done
    // here can reach the slots that store a device.
    fillOutputs();
    fillInputs();
    // The table creates the note visible; it stays hidden unless chooseSynthesizerFirst shows it
    // and enlarges the dialog.
    controlById<QLabel>(this, IDC_FIRST_CHOICE_NOTE)->hide();
    // Thru is taken from the running engine, while the sync boxes below come from the settings
    // store.
    controlById<QCheckBox>(this, IDC_MIDI_THRU)->setChecked(engineState().ThruEnabled.load(std::memory_order_relaxed));
    for (const StoredCheckBox& box : SyncCheckBoxes)
        controlById<QCheckBox>(this, box.id)->setChecked(readSetting(MidiSettingsKey, box.valueName) == "ON");
    controlById<QPushButton>(this, IDC_SOUNDFONT)->setToolTip(SoundFontTip);
    showSoundFont();
    setSelectedText(this, IDC_TIMER_PRIORITY,
                    QStringLiteral("Timer: %1").arg(QString::fromStdString(timerPriorityText())));

    // Selection, not the current row: a list that takes the focus makes its first row current
    // without the user choosing it.
    connect(controlById<QListWidget>(this, IDC_OUTPUT_LIST), &QListWidget::itemSelectionChanged, this,
            &DeviceDialog::outputSelected);
    connect(controlById<QListWidget>(this, IDC_INPUT_LIST), &QListWidget::itemSelectionChanged, this,
            &DeviceDialog::inputSelected);
    connect(controlById<QPushButton>(this, IDC_SOUNDFONT), &QPushButton::clicked, this, &DeviceDialog::chooseSoundFont);
    connect(controlById<QPushButton>(this, IDC_OK), &QPushButton::clicked, this, &DeviceDialog::confirm);
    // Must follow the connections, because the choice is stored by outputSelected reacting to the
    // selection signal. A stored name counts as a choice even if its device is no longer present.
    if (!readSetting(MidiSettingsKey, "Output")) chooseSynthesizerFirst();
}

// Relies on fillOutputs having run: it put the mapper, if there is one, in row 0 and noted that in
// MapperListed.
void DeviceDialog::chooseSynthesizerFirst()
{
    auto* list = controlById<QListWidget>(this, IDC_OUTPUT_LIST);
    // Without the mapper, row 0 would be an ordinary device, so nothing is picked for the user and
    // the note stays hidden.
    if (!engineState().MapperListed || list->count() == 0) return;
    list->setCurrentRow(0);  // as a click on it: shown under "Selected:" and stored
    auto* note = controlById<QLabel>(this, IDC_FIRST_CHOICE_NOTE);
    note->setText(FirstChoiceNote);
    note->show();
    // The size is fixed, so the height has to be set anew: with a vertical unit of 2 it grows by
    // 22 pixels, from 334 to 356.
    setFixedHeight(height() + NoteLineUnits * computeLayoutUnits(font()).y);
}

void DeviceDialog::fillOutputs()
{
    EngineState& state = engineState();
    // Engine state outlives the dialog, so a 1 left by an earlier opening is cleared before the
    // mapper is asked for again.
    state.MapperListed = 0;
    const uint32_t stored = FindOutputDevice();
    const bool found = stored != NO_DEVICE;
    // NameBuffer is shared with the input lookup in fillInputs, so it is read here, directly after
    // the output lookup.
    setSelectedText(this, IDC_OUTPUT_SELECTED, found ? platform::nameText(state.NameBuffer) : NoneText);
    if (found) showLatency(int32_t(stored));

    auto* list = controlById<QListWidget>(this, IDC_OUTPUT_LIST);
    const uint32_t count = midiOutGetNumDevs();
    MidiOutCaps caps{};
    // The mapper has to be added before the numbered devices: outputSelected counts on it being
    // row 0 whenever MapperListed is set.
    if (midiOutGetDevCapsA(MIDI_MAPPER, &caps) == MMSYSERR_NOERROR) {
        list->addItem(platform::nameText(caps.szPname));
        state.MapperListed = 1;
    }
    for (uint32_t id = 0; id < count; ++id)
        if (midiOutGetDevCapsA(int32_t(id), &caps) == MMSYSERR_NOERROR) list->addItem(platform::nameText(caps.szPname));
}

void DeviceDialog::fillInputs()
{
    const bool found = FindInputDevice() != NO_DEVICE;
    setSelectedText(this, IDC_INPUT_SELECTED, found ? platform::nameText(engineState().NameBuffer) : NoneText);

    // Inputs are listed from id 0 only, so a row is always the id that the lookup by name
    // counts; an entry for id -1 could be chosen but never found again.
    auto* list = controlById<QListWidget>(this, IDC_INPUT_LIST);
    const uint32_t count = midiInGetNumDevs();
    MidiInCaps caps{};
    for (uint32_t id = 0; id < count; ++id)
        if (midiInGetDevCapsA(int32_t(id), &caps) == MMSYSERR_NOERROR) list->addItem(platform::nameText(caps.szPname));
}

void DeviceDialog::outputSelected()
{
    auto* list = controlById<QListWidget>(this, IDC_OUTPUT_LIST);
    const int row = selectedRow(list);
    // Clearing a selection emits the signal too; the stored device and the labels then stay as
    // they are.
    if (row < 0) return;
    setSelectedText(this, IDC_OUTPUT_SELECTED, list->item(row)->text());
    // With the mapper listed, row 0 gives id -1 and row 3 gives id 2; without it, row 3 is id 3.
    const int32_t id = engineState().MapperListed ? row - 1 : row;
    MidiOutCaps caps{};
    // What is stored is the name as the device reports it in caps, not the list's text, which
    // nameText has already decoded.
    if (midiOutGetDevCapsA(id, &caps) == MMSYSERR_NOERROR) storeSetting("Output", caps.szPname);
    showLatency(id);
}

void DeviceDialog::showLatency(int32_t deviceId)
{
    setSelectedText(this, IDC_OUTPUT_LATENCY, latencyText(midiOutGetDevLatency(deviceId)));
}

// Reads the path back from the store, so the label tells what is really stored. A path such as
// /sounds/room.sf2 shows as "room.sf2" in the narrow label, with the whole path in its tip; with
// nothing stored both are empty.
void DeviceDialog::showSoundFont()
{
    const std::optional<std::string> path = readSetting(MidiSettingsKey, SoundFontValue);
    const QString file = path ? QString::fromStdString(*path) : QString();
    auto* name = controlById<QLabel>(this, IDC_SOUNDFONT_NAME);
    name->setText(QFileInfo(file).fileName());
    name->setToolTip(file);
}

void DeviceDialog::chooseSoundFont()
{
    const std::optional<std::string> path = soundFontChooser()(this);
    if (!path) return;
    storeSetting(SoundFontValue, *path);
    showSoundFont();
}

void DeviceDialog::inputSelected()
{
    auto* list = controlById<QListWidget>(this, IDC_INPUT_LIST);
    const int row = selectedRow(list);
    if (row < 0) return;
    setSelectedText(this, IDC_INPUT_SELECTED, list->item(row)->text());
    MidiInCaps caps{};
    // The row serves directly as the id, since fillInputs adds no mapper row that would shift the
    // count.
    if (midiInGetDevCapsA(row, &caps) == MMSYSERR_NOERROR) storeSetting("Input", caps.szPname);
}

void DeviceDialog::confirm()
{
    const bool thru = controlById<QCheckBox>(this, IDC_MIDI_THRU)->isChecked();
    storeSetting(ThruValue, thru ? "ON" : "OFF");
    // Storing alone would not touch the running engine; this switches thru at once, and it is also
    // the value the next opening of the dialog shows.
    engineState().ThruEnabled.store(thru ? 1 : 0, std::memory_order_relaxed);
    for (const StoredCheckBox& box : SyncCheckBoxes)
        storeSetting(box.valueName, controlById<QCheckBox>(this, box.id)->isChecked() ? "ON" : "OFF");
    // Comes after the loop, so the follow setting is already stored when it is applied.
    applyFollowTransportSetting();
    done(1);
}

void setSoundFontChooser(SoundFontChooser chooser)
{
    // An empty function restores the file dialog; kept as it is, it would throw
    // std::bad_function_call at the next click on the soundfont button.
    soundFontChooser() = chooser ? std::move(chooser) : SoundFontChooser(askForSoundFont);
}

int runDeviceDialog()
{
    // Qt ends the process when a widget is made without a QApplication, so a missing or non-GUI
    // application object is caught here. The result is 1 as well, so a caller cannot tell this
    // case from a closed dialog.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "Device Configuration: no window can be shown here; the settings are unchanged.\n");
        return 1;
    }
    DeviceDialog dialog;
    dialog.exec();
    return 1;
}

}  // namespace engine

// What rvConfigure calls in libpelosyn_ui, which it loads only when asked for the dialog.
extern "C" __attribute__((visibility("default"))) int pelosynRunDeviceDialog() { return engine::runDeviceDialog(); }
