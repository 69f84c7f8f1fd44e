// rvtool convert-kit DOC.rvx MAP.cnv OUT.rvx: applies a kit conversion file to a work file.
#include <cstdio>
#include <memory>

#include "document/document.h"
#include "document/work_file.h"
#include "drumkit/kit_conversion.h"
#include "rvtool/command_registry.h"

namespace {

int runConvertKit(const std::vector<std::string>& args);

const rvtool::Command ConvertKitCommand{"convert-kit", "DOC.rvx MAP.cnv OUT.rvx", runConvertKit};
const rvtool::CommandRegistrar registrar(ConvertKitCommand);

int runConvertKit(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return rvtool::usageError(ConvertKitCommand, "expected a work file, a conversion file and an output file");
    std::unique_ptr<Document, void (*)(Document*)> document(allocateDocument(), freeDocument);
    if (!document) {
        std::fprintf(stderr, "rvtool convert-kit: out of memory\n");
        return rvtool::ExitFailure;
    }
    InitDocument(*document);
    if (!LoadWorkFile(*document, args[0]))
        return rvtool::ExitFailure;

    // As the conversion dialog opens: the identity map, before the file is laid over it.
    KitConversion conversion;
    SetIdentityMap(conversion);
    const int loaded = LoadConversionFile(*document, conversion, args[1]);
    if (loaded == ConversionRefused)
        std::fprintf(stderr, "%s\n", RefusedConversionText);
    if (loaded != ConversionLoaded || !ApplyKitConversion(*document, conversion))
        return rvtool::ExitFailure;
    return SaveWorkFile(*document, args[2]) ? rvtool::ExitSuccess : rvtool::ExitFailure;
}

}  // namespace
