#pragma once
// The song leaving as a Standard MIDI File: the "Save MIDI File" chooser for format 0 and
// format 1, and the "SAVECLIP" question before the format 0 bytes go to the clipboard.

#include <QByteArray>

#include "ui/widgets/table_dialog.h"

struct Document;

class QMimeData;

// The clipboard formats of the song: the program's registered name and the standard MIME type.
inline constexpr const char* SongClipboardFormat = "Standard MIDI FIle";
inline constexpr const char* MidiMimeType = "audio/midi";

// "SAVECLIP": "Yes" ends it with 1, "No" with 0.
class SaveClipDialog : public TableDialog {
    Q_OBJECT
public:
    static constexpr int YesId = 6;
    static constexpr int NoId = 7;
    explicit SaveClipDialog(QWidget* owner);
    void command(int id) override;
};

// Commands 106 (format 0) and 112 (format 1): warning 6 for an empty song, else the save
// chooser and the file. Gives 1 when the file was written.
int saveSongAsMidiFile(QWidget* owner, Document& d, int format);

// The clipboard data of a format 0 stream, under both formats.
QMimeData* songMimeData(const QByteArray& format0);

// Command 108: warning 6 for an empty song, else "SAVECLIP" and, on "Yes", the format 0 bytes
// on the clipboard (warning 7 when they cannot be held). Gives 1 when the clipboard was set.
int CopySongToClipboard(QWidget* owner, Document& d);
