// Kit file reader: any bytes give a kit the engine and the KeyLineTable can trust, and bytes
// beyond the end of the input leave the previous kit as it was.
#include <cstdint>
#include <cstdlib>

#include "drumkit/kit_file.h"
#include "fuzz/fuzz_support.h"

namespace {

DrumKit baseKit()
{
    DrumKit kit{};
    for (int record = 0; record < KitRecords; ++record) {
        setFixedText(kit.entries[record].name, InstrumentNameSize, "Base");
        kit.entries[record].key = uint16_t(40 + record);
    }
    return kit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Document* d = &fuzz::initialisedDocument();
    const DrumKit before = baseKit();
    DrumKit kit = before;
    overlayKitBytes(kit, {data, size});

    const auto* was = reinterpret_cast<const uint8_t*>(&before);
    const auto* is = reinterpret_cast<const uint8_t*>(&kit);
    for (size_t at = size; at < KitFileSize; ++at) fuzz::require(was[at] == is[at]);
    for (const InstrumentEntry& entry : kit.entries) {
        fuzz::require(entry.key <= MaxKitKey);
        fuzz::require(entry.name[InstrumentNameSize - 1] == '\0');
    }

    installKit(*d, kit);
    RebuildKeyLineTable(*d);
    for (uint8_t line : d->tables.keyLineTable) fuzz::require(line <= NoLine);
    return 0;
}
