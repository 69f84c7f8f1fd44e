// rvtool export --format 0|1 [--timebase N] [--channel N] FILE.rvx OUT.mid: the song of a work
// file as a Standard MIDI File ("-": standard output).
#include <cstdio>
#include <memory>

#include "document/document.h"
#include "document/session.h"
#include "midifile/song_export.h"
#include "rvtool/command_registry.h"
#include "rvtool/decimal_number.h"
#include "rvtool/loaded_document.h"

namespace {

// Checks the numeric options, loads a work file and writes its song in one of two MIDI file
// layouts. The define function fills a shared options record through the parser, and the returned
// closure passes it to the run. Option checks come before the document is opened, so a bad value
// gives a usage error without touching a file.
struct ExportOptions {
    // Neither accepted value, so leaving out --format, which is not declared required, ends in the
    // same usage error as a wrong number.
    int format = -1;
    int timeBase = 120;
    int channel = 10;
    std::string work;
    std::string out;
};

// Declared ahead because the command record needs its address, while the run function defined
// before it needs the record for usage errors.
rvtool::CommandRun defineExport(rvtool::CommandOptions& command);

const rvtool::Command ExportCommand{"export", "--format 0|1 [--timebase N] [--channel N] FILE.rvx OUT.mid",
                                    "The song of a work file as a Standard MIDI File", defineExport};

int runExport(const ExportOptions& options)
{
    if (options.format != 0 && options.format != 1) return rvtool::usageError(ExportCommand, "--format must be 0 or 1");
    if (!isValidTimeBase(options.timeBase))
        return rvtool::usageError(ExportCommand,
                                  "--timebase must be one of 48 72 96 120 144 168 192 240 288 336 384 480 576 672 768");
    if (options.channel < 1 || options.channel > 16)
        return rvtool::usageError(ExportCommand, "--channel must be 1 to 16");

    const rvtool::DocumentPointer document = rvtool::openWorkFile("export", options.work);
    if (!document) return rvtool::ExitFailure;
    // Both settings go into the loaded document before the writer gets it. This command never
    // saves the work file, so they last for this run only.
    setTimeBase(*document, options.timeBase);
    setChannel(*document, options.channel);
    const WarningReport warning = options.format == 0 ? WriteSongFormat0(*document, options.out, StreamUse::Accept)
                                                      : WriteSongFormat1(*document, options.out, StreamUse::Accept);
    // A warning from the writer is what marks failure: if ShowWarning reports one, the exit code
    // is 1.
    return ShowWarning(*document, warning) ? rvtool::ExitFailure : rvtool::ExitSuccess;
}

rvtool::CommandRun defineExport(rvtool::CommandOptions& command)
{
    auto options = std::make_shared<ExportOptions>();
    command.number("--format", options->format,
                            "0: one track; 1: a conductor track and one track per line");
    command.number("--timebase", options->timeBase, "Ticks per quarter note (default 120)");
    command.number("--channel", options->channel, "MIDI channel 1 to 16 (default 10)");
    command.argument("FILE.rvx", options->work, "The work file");
    command.argument("OUT.mid", options->out, "The MIDI file to write ('-': standard output)");
    return [options] { return runExport(*options); };
}

}  // namespace

const rvtool::Command& rvtool::exportCommand() { return ExportCommand; }
