// rvtool import --from A --to B --channel C [--append] [--map KEY=LINE]... IN.mid DOC.rvx OUT.rvx:
// imports a Standard MIDI File ("-": standard input) into the work file DOC.rvx, opened as the
// program opens it, and saves the result as OUT.rvx. A key no line has goes to the line --map
// gives it (0..24), otherwise its notes are skipped.
#include <cstdio>
#include <map>
#include <memory>

#include "document/document.h"
#include "document/work_file.h"
#include "midifile/midi_import.h"
#include "rvtool/command_registry.h"
#include "rvtool/decimal_number.h"
#include "rvtool/loaded_document.h"

namespace {

// Merges a range of MIDI measures into a loaded work file and saves the result under another name.
// Parsing fills a shared options record. The run then turns the --map texts into a table, opens
// the document, checks the settings against it, imports, finishes and saves. Each stage returns
// early on failure, so the output is saved only after a complete import.
rvtool::CommandRun defineImport(rvtool::CommandOptions& command);

const rvtool::Command ImportCommand{"import",
                                    "--from A --to B --channel C [--append] [--map KEY=LINE]... IN.mid DOC.rvx OUT.rvx",
                                    "Imports measures of a MIDI file as patterns of a work file", defineImport};
struct ImportOptions {
    ImportSettings settings;
    std::vector<std::string> maps;
    std::string midi;
    std::string work;
    std::string out;
};

bool parseMapping(const std::string& text, std::map<int, int>& mapping)
{
    const size_t equals = text.find('=');
    uint32_t key = 0;
    uint32_t line = 0;
    if (equals == std::string::npos || !rvtool::parseDecimal(std::string_view(text).substr(0, equals), key) ||
        !rvtool::parseDecimal(std::string_view(text).substr(equals + 1), line) || key > 127 || line >= LinesPerPattern)
        return false;
    // A key given twice keeps the line of its last --map.
    mapping[int(key)] = int(line);
    return true;
}

int runImport(const ImportOptions& options)
{
    std::map<int, int> mapping;
    for (const std::string& map : options.maps)
        if (!parseMapping(map, mapping))
            return rvtool::usageError(ImportCommand, "--map needs KEY=LINE with KEY 0 to 127 and LINE 0 to 24");

    const rvtool::DocumentPointer document = rvtool::openWorkFile("import", options.work);
    if (!document) return rvtool::ExitFailure;
    Document& d = *document;

    if (const Warning warning = importSettingsWarning(d, options.settings)) {
        ShowWarning(d, warning);
        return rvtool::ExitFailure;
    }
    // Holds a reference to the local table, so it must not be kept beyond this function. A key
    // without a mapping answers SkippedKeyLine; the cast gives both branches the type int.
    const UnknownKeyAnswer answer = [&mapping](int key) {
        const auto found = mapping.find(key);
        return found == mapping.end() ? int(SkippedKeyLine) : found->second;
    };
    // Returning here skips both the finishing step and the save, so a document left partly changed
    // by a failed import is never written out.
    if (ShowWarning(d, ImportMidiFile(d, options.midi, options.settings, answer, StreamUse::Accept)))
        return rvtool::ExitFailure;
    FinishMidiImport(d, options.settings);
    return rvtool::saveWorkFile(d, options.out);
}

rvtool::CommandRun defineImport(rvtool::CommandOptions& command)
{
    auto options = std::make_shared<ImportOptions>();
    // Refers into the shared record, which the closure returned below keeps alive until the run.
    ImportSettings& settings = options->settings;
    command.number("--from", settings.ImportFrom, "First measure to import (1-based)").required();
    command.number("--to", settings.ImportTo, "Last measure to import").required();
    command.number("--channel", settings.ChannelFilter,
                            "The MIDI channel whose notes are imported (1 to 16)")
        .required();
    command.flag("--append", settings.AppendMode, "Add the patterns after those in use instead of replacing them");
    command.list("--map", options->maps,
                 "KEY=LINE: the line (0 to 24) for notes of a key no line has; else they are skipped")
        .typeName("KEY=LINE");
    command.argument("IN.mid", options->midi, "The MIDI file ('-': standard input)");
    command.argument("DOC.rvx", options->work, "The work file to import into");
    command.argument("OUT.rvx", options->out, "Where the result is saved");
    return [options] { return runImport(*options); };
}

}  // namespace

const rvtool::Command& rvtool::importCommand() { return ImportCommand; }
