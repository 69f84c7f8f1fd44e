// rvtool convert-kit DOC.rvx MAP.cnv OUT.rvx: applies a kit conversion file to a work file.
#include <cstdio>
#include <memory>

#include "document/document.h"
#include "document/work_file.h"
#include "drumkit/kit_conversion.h"
#include "rvtool/command_registry.h"
#include "rvtool/loaded_document.h"

namespace {

// Turns three command-line paths into a converted work file. The define function binds the paths
// to a shared options record and hands back the closure that runs after parsing. The run then
// opens the document, loads the map, applies it in memory and saves, and a failure at one step
// ends it before the next.
struct ConvertKitOptions {
    std::string work;
    std::string map;
    std::string out;
};

int runConvertKit(const ConvertKitOptions& options)
{
    const rvtool::DocumentPointer document = rvtool::openWorkFile("convert-kit", options.work);
    if (!document) return rvtool::ExitFailure;

    // As the conversion dialog opens: the identity map, before the file is laid over it.
    KitConversion conversion;
    SetIdentityMap(conversion);
    WarningReport warning;
    const int loaded = LoadConversionFile(conversion, options.map, warning);
    if (loaded == ConversionRefused) std::fprintf(stderr, "%s (%s)\n", RefusedConversionText, warning.detail.c_str());
    ShowWarning(*document, warning);
    // The load result decides here, not whether a warning was shown. The conversion is tried only
    // after a full load, and when either fails nothing is saved to OUT.
    if (loaded != ConversionLoaded || !ApplyKitConversion(*document, conversion)) return rvtool::ExitFailure;
    return rvtool::saveWorkFile(*document, options.out);
}

rvtool::CommandRun defineConvertKit(rvtool::CommandOptions& command)
{
    // The parser writes into these strings after this function has returned, so the closure shares
    // ownership to keep them alive.
    auto options = std::make_shared<ConvertKitOptions>();
    command.argument("DOC.rvx", options->work, "The work file");
    command.argument("MAP.cnv", options->map, "The kit conversion file");
    command.argument("OUT.rvx", options->out, "Where the converted document is saved");
    return [options] { return runConvertKit(*options); };
}

const rvtool::Command ConvertKitCommand{"convert-kit", "DOC.rvx MAP.cnv OUT.rvx",
                                        "Moves a work file's notes to another kit through a conversion file",
                                        defineConvertKit};

}  // namespace

const rvtool::Command& rvtool::convertKitCommand() { return ConvertKitCommand; }
