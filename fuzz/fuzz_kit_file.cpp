// Kit file reader: any bytes are either refused with a reason, or give a kit whose names are
// printable text ended inside their fields and whose keys are MIDI keys, which the engine and the
// KeyLineTable can trust.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drumkit/kit_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Document* d = &fuzz::initialisedDocument();
    std::string problem;
    const auto kit = parseKitFile({data, size}, problem);
    fuzz::require(kit.has_value() == problem.empty());
    if (!kit) return 0;

    fuzz::require(size == KitFileSize);
    for (const InstrumentEntry& entry : kit->entries) {
        fuzz::require(entry.key <= MaxKitKey);
        const std::string_view name = fixedText(entry.name, InstrumentNameSize);
        fuzz::require(name.size() < size_t(InstrumentNameSize));
        for (const char c : name) fuzz::require(uint8_t(c) >= 0x20 && uint8_t(c) != 0x7F);
    }

    installKit(*d, *kit);
    RebuildKeyLineTable(*d);
    for (uint8_t line : d->tables.keyLineTable) fuzz::require(line <= NoLine);
    return 0;
}
