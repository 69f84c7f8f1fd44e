#pragma once
// The dialogs of "&Import MIDI file...": the "Import a MidiFile" chooser, the IMPORT settings
// dialog and the question for a key no line of the kit has ("MIDINONSO").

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

    ImportSettingsDialog(QWidget* owner, const std::string& path);
    void command(int id) override;
    // What the fields and the box hold now (empty or non-numeric fields read as 0).
    ImportSettings settings() const;
};

// `UnknownKeyDialog`: the line (0..24) chosen for the key, or 26 for Cancel.
class UnknownKeyDialog : public TableDialog {
    Q_OBJECT
public:
    static constexpr int KeyNumberId = 1957;
    static constexpr int InstrumentListId = 1960;

    UnknownKeyDialog(QWidget* owner, int key);
    void command(int id) override;
    // The line chosen with "Ok"; SkippedKeyLine unless "Ok" closed the dialog.
    int answer() const { return answer_; }

private:
    QComboBox* instruments_ = nullptr;
    int answer_ = SkippedKeyLine;
};

// Asks with UnknownKeyDialog.
int askUnknownKey(QWidget* owner, int key);

// The chooser, the IMPORT dialog and the reading of the file under the wait cursor. Gives the
// settings used when the document now holds the imported measures, nothing when cancelled or
// after the import's warning (the document is then unchanged).
std::optional<ImportSettings> RunMidiImport(QWidget* owner);
// The same for a file already chosen (dropped on the frame): the IMPORT dialog onwards.
std::optional<ImportSettings> RunMidiImportOf(QWidget* owner, const std::string& path);
