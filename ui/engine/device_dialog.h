#pragma once
// The "Device Configuration" dialog: the output and input device lists, the MIDI thru, MIDI
// clock and JACK transport check boxes, the chosen output's latency, the soundfont of the
// built-in synthesizer and the priority the timer thread got. A device or soundfont is stored the moment the user picks
// it; Ok stores the check boxes, Escape and the close box drop them. Opening the dialog stores
// nothing, except when no output was ever chosen: then it picks the built-in synthesizer, so that
// the program plays however the dialog is closed, and says so.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

namespace engine {

enum DeviceDialogControl {
    IDC_OUTPUT_LIST = 101,
    IDC_OUTPUT_SELECTED = 102,
    IDC_INPUT_LIST = 103,
    IDC_INPUT_SELECTED = 104,
    IDC_MIDI_THRU = 105,
    IDC_SEND_CLOCK = 106,
    IDC_FOLLOW_TRANSPORT = 107,
    IDC_OUTPUT_LATENCY = 108,
    IDC_SOUNDFONT = 109,
    IDC_SOUNDFONT_NAME = 110,
    IDC_TIMER_PRIORITY = 111,
    IDC_FIRST_CHOICE_NOTE = 112,
    IDC_OK = 1,
};

class DeviceDialog : public QDialog {
    Q_OBJECT
public:
    DeviceDialog();

private:
    void fillOutputs();
    // With no output ever stored: the built-in synthesizer chosen, and a line that tells it.
    void chooseSynthesizerFirst();
    void fillInputs();
    void outputSelected();
    void inputSelected();
    void showLatency(int32_t deviceId);
    void showSoundFont();
    void chooseSoundFont();
    void confirm();
};

// Asks for a soundfont file; nullopt when the user cancels. Tests answer in place of the
// file dialog.
using SoundFontChooser = std::function<std::optional<std::string>(QWidget* owner)>;
void setSoundFontChooser(SoundFontChooser chooser);

// Runs the dialog modally when a GUI application runs; 1 whichever way it closes.
int runDeviceDialog();

}  // namespace engine
