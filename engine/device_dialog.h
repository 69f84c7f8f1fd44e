#pragma once
// The "Device Configuration" dialog: the output and input device lists and the MIDI thru check
// box. A device is stored the moment it is selected; Ok stores the thru choice, Escape and the
// close box drop it.

#include <QDialog>

namespace engine {

enum DeviceDialogControl {
    IDC_OUTPUT_LIST = 101,
    IDC_OUTPUT_SELECTED = 102,
    IDC_INPUT_LIST = 103,
    IDC_INPUT_SELECTED = 104,
    IDC_MIDI_THRU = 105,
    IDC_OK = 1,
};

class DeviceDialog : public QDialog {
    Q_OBJECT
public:
    DeviceDialog();

private:
    void fillOutputs();
    void fillInputs();
    void outputSelected(int row);
    void inputSelected(int row);
    void confirm();
};

// Runs the dialog modally when a GUI application runs; 1 whichever way it closes.
int runDeviceDialog();

}  // namespace engine
