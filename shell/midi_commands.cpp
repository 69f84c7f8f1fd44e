// Commands 106, 112, 108 and 110: the frame dispatches them here once its guards allowed them.

#include "shell/midi_commands.h"

#include "midifile/export_dialog.h"
#include "midifile/import_dialog.h"
#include "shell/command_hooks.h"

namespace {

int importedMeasureCount(const ImportSettings& settings)
{
    return int(int64_t(settings.ImportTo) - int64_t(settings.ImportFrom) + 1);
}

const CommandHookRegistrar format0(CommandHook::ExportFormat0, [](QWidget* frame) { SaveSongAsMidiFile(frame, 0); });
const CommandHookRegistrar format1(CommandHook::ExportFormat1, [](QWidget* frame) { SaveSongAsMidiFile(frame, 1); });
const CommandHookRegistrar copySong(CommandHook::CopySong, [](QWidget* frame) { CopySongToClipboard(frame); });
void finishImport(const std::optional<ImportSettings>& settings)
{
    if (settings)
        finishMidiImport(importedMeasureCount(*settings), settings->AppendMode);
}

const CommandHookRegistrar importMidi(CommandHook::ImportMidiFile,
                                      [](QWidget* frame) { finishImport(RunMidiImport(frame)); });

}  // namespace

void importMidiFileOf(QWidget* frame, const std::string& path) { finishImport(RunMidiImportOf(frame, path)); }
