// Conversion file reader: a file is taken whole or not at all, a taken map names lines only,
// and applying whatever was taken stays inside the document.
#include <cstdint>
#include <cstdlib>

#include "drumkit/kit_conversion.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

KitConversion baseConversion()
{
    KitConversion conversion;
    setFixedText(conversion.description, ConversionDescriptionSize, "base");
    SetIdentityMap(conversion);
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
    static Document* d = [] {
        Document* document = allocateDocument();
        InitDocument(*document);
        return document;
    }();
    KitConversion conversion = baseConversion();
    const auto before = conversionFileBytes(conversion);

    const int result = readConversionBytes(conversion, {data, size});
    const auto after = conversionFileBytes(conversion);
    if (result != ConversionLoaded) {
        require(result == ConversionRefused);
        require(after == before);
        return 0;
    }
    require(conversionMapIsValid(conversion));
    for (size_t at = size; at < ConversionFileSize; ++at)
        require(after[at] == before[at]);
    for (const InstrumentEntry& entry : conversion.DestinationKit.entries)
        require(entry.key <= 127 && entry.name[InstrumentNameSize - 1] == '\0');
    require(conversion.description[ConversionDescriptionSize - 1] == '\0');
    require(conversion.destinationKitName[DestinationKitNameSize - 1] == '\0');

    setPatternsInUse(*d, 2);
    for (int line = 0; line < LinesPerPattern; ++line)
        setCellAt(*d, 0, line, line, uint8_t(line + 1));
    require(ApplyKitConversion(*d, conversion) == 1);
    for (int record = 0; record < KitRecords; ++record)
        require(kitKey(*d, record) <= 127);
    return 0;
}
