/*
 * Runs the MIDI import command: dialogs first, then the import into the document once the pattern
 * windows are closed.
 */
#include "shell/midi_commands.h"

#include <QApplication>
#include <QDialog>

#include "document/document_edit.h"
#include "midifile/import_dialog.h"
#include "midifile/midi_import.h"
#include "shell/pattern_dialogs.h"
#include "shell/shell_context.h"

void importMidiFileCommand(QWidget* frame)
{
    Document& d = theDocument();
    const DocumentEdit import(d, CellScope::allPatterns(), ModifiedRule::Keep);
    const auto settings = RunMidiImport(frame);
    // Without settings the open pattern windows stay as they are.
    if (!settings)
        return;
    CloseAllPatternWindows();
    showPurgingNotice([&] { FinishMidiImport(d, *settings); });
    ShowLoadedDocument();
}
