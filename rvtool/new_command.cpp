// rvtool new OUT.rvx [--kit KIT.kbr] [--tempo N] [--division N] [--beats N]: an empty work file,
// as File New makes one, with the default kit or the one named.
#include <cstdio>
#include <memory>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/pattern_operations.h"
#include "document/warnings.h"
#include "document/work_file.h"
#include "drumkit/default_kit.h"
#include "drumkit/kit_file.h"
#include "rvtool/command_registry.h"
#include "rvtool/decimal_number.h"
#include "rvtool/loaded_document.h"

namespace {

// Declared ahead because NewCommand holds its address, while runNew, which defineNew refers to,
// needs NewCommand for its usage errors.
rvtool::CommandRun defineNew(rvtool::CommandOptions& command);

const rvtool::Command NewCommand{"new", "OUT.rvx [--kit KIT.kbr] [--tempo N] [--division N] [--beats N]",
                                 "An empty work file with the default kit or the one named", defineNew};
struct NewOptions {
    std::string out;
    std::string kit;
    // -1 marks an option that was not given; runNew then keeps the value the document already has.
    int tempo = -1;
    int division = -1;
    int beats = -1;
};

// The default kit, its warnings on stderr; false when no kit could be read.
bool loadDefaultKit(Document& d)
{
    std::vector<WarningReport> warnings;
    const int loaded = LoadDefaultKit(d, warnings);
    // Warnings are shown even when a kit was loaded; only the result 1 counts as success.
    for (const WarningReport& warning : warnings) ShowWarning(d, warning);
    return loaded == 1;
}

int runNew(const NewOptions& options)
{
    // The options are checked before a document is made, so a bad value such as --tempo 7 ends as
    // a usage error with nothing written.
    if (options.tempo != -1 && (options.tempo < MinTempo || options.tempo > MaxTempo))
        return rvtool::usageError(NewCommand, "--tempo must be 8 to 350");
    if (options.division != -1 && !isValidDivision(options.division))
        return rvtool::usageError(NewCommand, "--division must be one of 2 3 4 5 6 7 8 12 16");
    if (options.beats != -1 && !isValidBeatsPerMeasure(options.beats))
        return rvtool::usageError(NewCommand, "--beats is out of range");

    const rvtool::DocumentPointer document = rvtool::makeDocument("new");
    if (!document) return rvtool::ExitFailure;
    Document& d = *document;
    // The two branches report in opposite senses: loadDefaultKit is true on success, ShowWarning
    // is true when there was a failure to show. The negation makes true mean failure for both.
    if (options.kit.empty() ? !loadDefaultKit(d) : ShowWarning(d, LoadKitFile(d, options.kit)))
        return rvtool::ExitFailure;
    if (options.tempo != -1) setTempo(d, options.tempo);
    // Both values go in one call, the missing one filled from the document: --beats 3 alone passes
    // the current Division and 3.
    changeDivisionAndBeats(d, options.division != -1 ? options.division : d.values.Division,
                           options.beats != -1 ? options.beats : d.values.BeatsPerMeasure);
    return rvtool::saveWorkFile(d, options.out);
}

rvtool::CommandRun defineNew(rvtool::CommandOptions& command)
{
    // The parser fills these options after this function has returned, so the returned function
    // shares ownership and keeps them alive until it runs.
    auto options = std::make_shared<NewOptions>();
    command.argument("OUT.rvx", options->out, "The work file to write");
    command.text("--kit", options->kit, "A kit file (.kbr) instead of the default kit").typeName("KIT.kbr");
    command.number("--tempo", options->tempo, "Beats a minute, 8 to 350");
    command.number("--division", options->division, "Steps a beat: 2 3 4 5 6 7 8 12 16");
    command.number("--beats", options->beats, "Beats a measure");
    return [options] { return runNew(*options); };
}

}  // namespace

const rvtool::Command& rvtool::newCommand() { return NewCommand; }
