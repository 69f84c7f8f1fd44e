// rvtool export --format 0|1 [--timebase N] [--channel N] FILE.rvx OUT.mid: the song of a work
// file as a Standard MIDI File.
#include <charconv>
#include <cstdio>
#include <memory>

#include "document/document.h"
#include "document/work_file.h"
#include "midifile/song_export.h"
#include "rvtool/command_registry.h"

namespace {

int runExport(const std::vector<std::string>& args);

const rvtool::Command ExportCommand{"export", "--format 0|1 [--timebase N] [--channel N] FILE.rvx OUT.mid", runExport};
const rvtool::CommandRegistrar registrar(ExportCommand);

bool parseWhole(const std::string& text, int& value)
{
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

int runExport(const std::vector<std::string>& args)
{
    int format = -1;
    int timeBase = 120;
    int channel = 10;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        int* target = arg == "--format" ? &format : arg == "--timebase" ? &timeBase : arg == "--channel" ? &channel : nullptr;
        if (target) {
            if (i + 1 >= args.size() || !parseWhole(args[i + 1], *target))
                return rvtool::usageError(ExportCommand, arg + " needs a number");
            ++i;
        } else if (arg.starts_with("--")) {
            return rvtool::usageError(ExportCommand, "unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (format != 0 && format != 1)
        return rvtool::usageError(ExportCommand, "--format must be 0 or 1");
    if (!isValidTimeBase(timeBase))
        return rvtool::usageError(ExportCommand, "--timebase must be one of 48 72 96 120 144 168 192 240 288 336 384 480 576 672 768");
    if (channel < 1 || channel > 16)
        return rvtool::usageError(ExportCommand, "--channel must be 1 to 16");
    if (files.size() != 2)
        return rvtool::usageError(ExportCommand, "expected a work file and an output file");

    std::unique_ptr<Document, void (*)(Document*)> document(allocateDocument(), freeDocument);
    if (!document) {
        std::fprintf(stderr, "rvtool export: out of memory\n");
        return rvtool::ExitFailure;
    }
    InitDocument(*document);
    if (!LoadWorkFile(*document, files[0]))
        return rvtool::ExitFailure;
    document->state.TimeBase = timeBase;
    document->state.Channel = channel;
    const int written = format == 0 ? WriteSongFormat0(*document, files[1]) : WriteSongFormat1(*document, files[1]);
    return written ? rvtool::ExitSuccess : rvtool::ExitFailure;
}

}  // namespace
