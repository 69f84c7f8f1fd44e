// Conversion file reader: a file is taken whole or not at all, a taken map names lines only,
// and applying whatever was taken stays inside the document.
#include <cstdint>
#include <cstdlib>

#include "drumkit/kit_conversion.h"
#include "fuzz/fuzz_support.h"

namespace {

// Every field gets a known, valid value, so a byte that a refused or short file should have left
// alone can be told from one it changed.
KitConversion baseConversion()
{
    KitConversion conversion;
    setFixedText(conversion.description, ConversionDescriptionSize, "base");
    setIdentityMap(conversion);
    for (int record = 0; record < KitRecords; ++record) {
        setFixedText(conversion.DestinationKit.entries[record].name, InstrumentNameSize, "Dest");
        conversion.DestinationKit.entries[record].key = uint16_t(50 + record);
    }
    setFixedText(conversion.destinationKitName, DestinationKitNameSize, "base.kbr");
    return conversion;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Document* d = &fuzz::initialisedDocument();
    KitConversion conversion = baseConversion();
    // The conversion is compared in its file form, which lets the checks below go by file offset.
    const auto before = conversionFileBytes(conversion);

    const int result = readConversionBytes(conversion, {data, size});
    const auto after = conversionFileBytes(conversion);
    if (result != ConversionLoaded) {
        fuzz::require(result == ConversionRefused);
        fuzz::require(after == before);
        return 0;
    }
    fuzz::require(conversionMapIsValid(conversion));
    // A file shorter than ConversionFileSize may be accepted; the bytes past its end must then
    // still be the base's. For a full-length file the loop does not run.
    for (size_t at = size; at < ConversionFileSize; ++at) fuzz::require(after[at] == before[at]);
    for (const InstrumentEntry& entry : conversion.DestinationKit.entries)
        fuzz::require(entry.key <= 127 && entry.name[InstrumentNameSize - 1] == '\0');
    fuzz::require(conversion.description[ConversionDescriptionSize - 1] == '\0');
    fuzz::require(conversion.destinationKitName[DestinationKitNameSize - 1] == '\0');

    setPatternsInUse(*d, 2);
    for (int line = 0; line < LinesPerPattern; ++line) setCellAt(*d, 0, line, line, uint8_t(line + 1));
    fuzz::require(applyKitConversion(*d, conversion) == 1);
    for (int record = 0; record < KitRecords; ++record) fuzz::require(kitKey(*d, record) <= 127);
    return 0;
}
