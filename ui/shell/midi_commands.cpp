#include "ui/shell/midi_commands.h"

#include <optional>

#include "document/document_edit.h"
#include "ui/windows/import_dialog.h"
#include "midifile/midi_import.h"
#include "ui/pattern/pattern_dialogs.h"
#include "ui/shell/shell_context.h"

namespace {

template <typename RunDialogs>
void importAsOneStep(RunDialogs runDialogs)
{
    Document& d = documentForEdits();
    const DocumentEdit import(d, CellScope::allPatterns(), ModifiedRule::Keep);
    const std::optional<ImportSettings> settings = runDialogs();
    if (!settings) return;
    CloseAllPatternWindows();
    showPurgingNotice([&] { FinishMidiImport(d, *settings); });
    showDocumentAfresh();  // an import opens no work file: the recent files stay as they are
}

}  // namespace

void importMidiFileCommand(QWidget* frame)
{
    importAsOneStep([frame] { return RunMidiImport(frame); });
}

void importMidiFileOf(QWidget* frame, const std::string& path)
{
    importAsOneStep([frame, &path] { return RunMidiImportOf(frame, path); });
}
