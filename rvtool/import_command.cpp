// rvtool import --from A --to B --channel C [--append] [--map KEY=LINE]... IN.mid DOC.rvx OUT.rvx:
// imports a Standard MIDI File into the work file DOC.rvx, opened as the program opens it, and
// saves the result as OUT.rvx. A key no line has goes to the line --map gives it (0..24),
// otherwise its notes are skipped.
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>

#include "document/document.h"
#include "document/work_file.h"
#include "midifile/midi_import.h"
#include "rvtool/command_registry.h"

namespace {

int runImport(const std::vector<std::string>& args);

const rvtool::Command ImportCommand{
    "import", "--from A --to B --channel C [--append] [--map KEY=LINE]... IN.mid DOC.rvx OUT.rvx", runImport};
const rvtool::CommandRegistrar registrar(ImportCommand);

bool parseWhole(std::string_view text, uint32_t& value)
{
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

bool parseMapping(const std::string& text, std::map<int, int>& mapping)
{
    const size_t equals = text.find('=');
    uint32_t key = 0;
    uint32_t line = 0;
    if (equals == std::string::npos || !parseWhole(std::string_view(text).substr(0, equals), key)
        || !parseWhole(std::string_view(text).substr(equals + 1), line) || key > 127 || line >= LinesPerPattern)
        return false;
    mapping[int(key)] = int(line);
    return true;
}

int runImport(const std::vector<std::string>& args)
{
    ImportSettings settings;
    bool hasFrom = false;
    bool hasTo = false;
    bool hasChannel = false;
    std::map<int, int> mapping;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        uint32_t* target = arg == "--from" ? &settings.ImportFrom
            : arg == "--to"                ? &settings.ImportTo
            : arg == "--channel"           ? &settings.ChannelFilter
                                           : nullptr;
        if (target) {
            if (i + 1 >= args.size() || !parseWhole(args[i + 1], *target))
                return rvtool::usageError(ImportCommand, arg + " needs a number");
            (arg == "--from" ? hasFrom : arg == "--to" ? hasTo : hasChannel) = true;
            ++i;
        } else if (arg == "--append") {
            settings.AppendMode = true;
        } else if (arg == "--map") {
            if (i + 1 >= args.size() || !parseMapping(args[i + 1], mapping))
                return rvtool::usageError(ImportCommand, "--map needs KEY=LINE with KEY 0 to 127 and LINE 0 to 24");
            ++i;
        } else if (arg.starts_with("--")) {
            return rvtool::usageError(ImportCommand, "unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (!hasFrom || !hasTo || !hasChannel)
        return rvtool::usageError(ImportCommand, "--from, --to and --channel are required");
    if (files.size() != 3)
        return rvtool::usageError(ImportCommand, "expected a MIDI file, a work file and an output file");

    std::unique_ptr<Document, void (*)(Document*)> document(allocateDocument(), freeDocument);
    if (!document) {
        std::fprintf(stderr, "rvtool import: out of memory\n");
        return rvtool::ExitFailure;
    }
    Document& d = *document;
    InitDocument(d);
    if (!LoadWorkFile(d, files[1]))
        return rvtool::ExitFailure;
    d.state.NextPatternNumber = patternsInUse(d) + 1;  // as the loaded document is shown

    if (!CheckImportSettings(d, settings))
        return rvtool::ExitFailure;
    const UnknownKeyAnswer answer = [&mapping](int key) {
        const auto found = mapping.find(key);
        return found == mapping.end() ? int(SkippedKeyLine) : found->second;
    };
    if (!ImportMidiFile(d, files[0], settings, answer))
        return rvtool::ExitFailure;
    FinishMidiImport(d, settings);
    return SaveWorkFile(d, files[2]) ? rvtool::ExitSuccess : rvtool::ExitFailure;
}

}  // namespace
