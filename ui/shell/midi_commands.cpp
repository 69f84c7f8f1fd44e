#include "ui/shell/midi_commands.h"

#include <optional>

#include "document/document_edit.h"
#include "midifile/midi_import.h"
#include "ui/pattern/pattern_dialogs.h"
#include "ui/shell/shell_context.h"
#include "ui/windows/import_dialog.h"

namespace {

// Every answer is in before the import's one step opens; a refused file leaves no step and is
// told once the step has closed.
void importAsOneStep(QWidget* frame, const std::optional<MidiImportChoice>& choice)
{
    if (!choice) return;
    Document& d = theDocument();
    WarningReport refused;
    {
        const DocumentEdit import(d, CellScope::allPatterns(), ModifiedRule::Keep);
        refused = importChosenMidiFile(d, *choice);
        if (!refused) {
            CloseAllPatternWindows();
            showPurgingNotice(frame, [&] { finishMidiImport(d, choice->settings); });
            showDocumentAfresh();  // an import opens no work file: the recent files stay as they are
        }
    }
    ShowWarning(d, refused);
}

}  // namespace

void importMidiFileCommand(QWidget* frame) { importAsOneStep(frame, askMidiImport(frame, theDocument())); }

void importMidiFileOf(QWidget* frame, const std::string& path)
{
    importAsOneStep(frame, askMidiImportOf(frame, theDocument(), path));
}
