#pragma once
// The dialogs of "&Import MIDI file...": the "Import a MidiFile" chooser, the IMPORT settings
// dialog and the question for a key no line of the kit has ("MIDINONSO").

#include <map>
#include <optional>
#include <string>

#include "midifile/midi_import.h"
#include "ui/widgets/table_dialog.h"

class QComboBox;

// "Import Settings": the measures to import, the channel and the append box.
class ImportSettingsDialog : public TableDialog {
    Q_OBJECT
public:
    static constexpr int FileNameId = 5500;
    static constexpr int FromId = 5502;
    static constexpr int ToId = 5505;
    static constexpr int ChannelId = 5503;
    static constexpr int AppendId = 5506;

    ImportSettingsDialog(QWidget* owner, Document& d, const std::string& path);
    void command(int id) override;
    // What the fields and the box hold now (empty or non-numeric fields read as 0).
    ImportSettings settings() const;

private:
    Document& document_;
};

// `UnknownKeyDialog`: the line (0..24) chosen for the key, or 26 for Cancel.
class UnknownKeyDialog : public TableDialog {
    Q_OBJECT
public:
    static constexpr int KeyNumberId = 1957;
    static constexpr int InstrumentListId = 1960;

    UnknownKeyDialog(QWidget* owner, const Document& d, int key);
    void command(int id) override;
    // The line chosen with "Ok"; SkippedKeyLine unless "Ok" closed the dialog.
    int answer() const { return answer_; }

private:
    QComboBox* instruments_ = nullptr;
    int answer_ = SkippedKeyLine;
};

// Asks with UnknownKeyDialog.
int askUnknownKey(QWidget* owner, const Document& d, int key);

// What the user chose for an import, all asked before it changes the document: the file, the
// settings and the line for each key no line has (a key left out is skipped).
struct MidiImportChoice {
    MidiImportSource source;  // read once: its keys were asked about, then it is imported
    ImportSettings settings;
    std::map<int, int> keyLines;
};

// The chooser, the IMPORT dialog and the unknown-key questions; nothing when cancelled.
std::optional<MidiImportChoice> askMidiImport(QWidget* owner, Document& d);
// The same for a file already chosen (dropped on the frame): the IMPORT dialog onwards.
std::optional<MidiImportChoice> askMidiImportOf(QWidget* owner, Document& d, const std::string& path);
// Reads the chosen file into the document under the wait cursor; the warning it gives, if any
// (the document is then unchanged).
WarningReport importChosenMidiFile(Document& d, const MidiImportChoice& choice);
