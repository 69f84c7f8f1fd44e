/*
 * Carries drum patterns over to another kit: a map gives each of the 25 source lines a destination
 * line, and applying it rewrites the cells and then installs the destination kit. A KitConversion
 * is filled either from a conversion file or from a kit file, which starts it with an identity
 * map. Both ways finish reading and checking before they touch the caller's conversion, so a
 * failure leaves it as it was. The cell rewrite uses map entries as array indexes, so it depends
 * on the map check made just before it.
 */
#include "drumkit/kit_conversion.h"

#include <algorithm>
#include <cstring>

#include "document/document_edit.h"
#include "document/file_io.h"
#include "document/warnings.h"
#include "drumkit/kit_file.h"

namespace {

// With a 30-byte description, 52 bytes of map and 312 bytes of kit, the map starts at byte 30, the
// kit at 82 and the name at 394; the 128-byte name then ends the file at 522. Reader and writer
// share these offsets.
constexpr size_t MapOffset = ConversionDescriptionSize;
constexpr size_t KitOffset = MapOffset + ConversionMapEntries * 2;
constexpr size_t NameOffset = KitOffset + sizeof(DrumKit);

}  // namespace

void setIdentityMap(KitConversion& conversion)
{
    for (int entry = 0; entry < ConversionMapEntries; ++entry) conversion.ConversionMap[entry] = uint16_t(entry);
}

bool conversionMapIsValid(const KitConversion& conversion)
{
    // Only the first 25 entries are tested. The last one moves no cells, so whatever it holds does
    // not get a map refused.
    return std::all_of(conversion.ConversionMap, conversion.ConversionMap + LinesPerPattern,
                       [](uint16_t line) { return line < LinesPerPattern; });
}

std::array<uint8_t, ConversionFileSize> conversionFileBytes(const KitConversion& conversion)
{
    std::array<uint8_t, ConversionFileSize> bytes{};
    std::memcpy(bytes.data(), conversion.description, ConversionDescriptionSize);
    for (int entry = 0; entry < ConversionMapEntries; ++entry) {
        bytes[MapOffset + 2 * entry] = uint8_t(conversion.ConversionMap[entry] & 0xFF);
        bytes[MapOffset + 2 * entry + 1] = uint8_t(conversion.ConversionMap[entry] >> 8);
    }
    const auto kit = kitFileBytes(conversion.DestinationKit);
    std::copy(kit.begin(), kit.end(), bytes.begin() + KitOffset);
    std::memcpy(bytes.data() + NameOffset, conversion.destinationKitName, DestinationKitNameSize);
    return bytes;
}

int readConversionBytes(KitConversion& conversion, std::span<const uint8_t> bytes)
{
    // Lay the file over the present contents, as a short read would, then check the whole.
    auto image = conversionFileBytes(conversion);
    // A 40-byte file, for example, replaces the description and map entries 0 to 4 and nothing
    // else; bytes past 522 are ignored.
    std::copy_n(bytes.begin(), std::min(bytes.size(), ConversionFileSize), image.begin());

    // Working on a copy lets the map be refused below without leaving a half-loaded conversion.
    // The copy also carries over the assigned flag, which is not in the file.
    KitConversion loaded = conversion;
    std::memcpy(loaded.description, image.data(), ConversionDescriptionSize);
    // The file may fill the whole field, so its last byte is given up to end the text.
    loaded.description[ConversionDescriptionSize - 1] = '\0';
    for (int entry = 0; entry < ConversionMapEntries; ++entry)
        loaded.ConversionMap[entry] = uint16_t(image[MapOffset + 2 * entry] | image[MapOffset + 2 * entry + 1] << 8);
    overlayKitBytes(loaded.DestinationKit, std::span(image).subspan(KitOffset, sizeof(DrumKit)));
    std::memcpy(loaded.destinationKitName, image.data() + NameOffset, DestinationKitNameSize);
    loaded.destinationKitName[DestinationKitNameSize - 1] = '\0';
    if (!conversionMapIsValid(loaded)) return ConversionRefused;
    conversion = loaded;
    return ConversionLoaded;
}

int loadConversionFile(KitConversion& conversion, const std::string& path, WarningReport& warning)
{
    FileError error;
    const auto bytes = readFileHead(path, ConversionFileSize, error);
    if (!bytes) {
        warning = {WarningFileNotFound, error.describe()};
        return ConversionNotOpened;
    }
    const int result = readConversionBytes(conversion, *bytes);
    if (result == ConversionLoaded) conversion.assigned = true;
    // The code stays NoWarning on a refusal, so a caller has to look at the result, not at the
    // warning, to notice it.
    if (result == ConversionRefused) warning = {NoWarning, path + ": The map sends a line to none of the 25 lines"};
    return result;
}

WarningReport saveConversionFile(const KitConversion& conversion, const std::string& path)
{
    FileError error;
    if (!writeFileSafely(path, conversionFileBytes(conversion), error)) return {WarningFileNotFound, error.describe()};
    return {};
}

WarningReport loadDestinationKit(KitConversion& conversion, const std::string& path)
{
    FileError error;
    const auto kit = readKitFile(path, error);
    if (!kit) return {WarningFileNotFound, error.describe()};
    conversion.DestinationKit = *kit;
    setFixedText(conversion.destinationKitName, DestinationKitNameSize, FileNamePart(path));
    std::memset(conversion.description, 0, ConversionDescriptionSize);
    // A map drawn up for another destination kit would send notes to unrelated instruments, so
    // each line starts out going to itself.
    setIdentityMap(conversion);
    conversion.assigned = true;
    return {};
}

int applyKitConversion(Document& d, const KitConversion& conversion)
{
    // Checked before the edit opens, so a refused map leaves the document untouched. An entry
    // above 24 would write outside scratch.
    if (!conversionMapIsValid(conversion)) return 0;
    DocumentEdit edit(d, CellScope::allPatterns());
    edit.setName("Convert Kit");
    const int inUse = std::clamp(patternsInUse(d), 0, MaxPatterns);
    for (int pattern = 0; pattern < inUse; ++pattern) {
        uint8_t scratch[LinesPerPattern][StepsPerLine] = {};
        for (int step = 0; step < StepsPerLine; ++step) {
            for (int line = 0; line < LinesPerPattern; ++line) {
                // An empty source cell never erases what another source line put there; among
                // filled ones the higher source line wins.
                if (const uint8_t cell = cellAt(d, pattern, line, step); cell != 0)
                    scratch[conversion.ConversionMap[line]][step] = cell;
            }
        }
        // Each cell is written once, with its final value: a pattern playing meanwhile never
        // reads a cell emptied on the way.
        for (int line = 0; line < LinesPerPattern; ++line)
            for (int step = 0; step < StepsPerLine; ++step) setCellAt(d, pattern, line, step, scratch[line][step]);
    }
    // The conversion is const, and its kit need not have come through the checked readers, so a
    // copy is brought into range before its keys reach the document.
    DrumKit kit = conversion.DestinationKit;
    sanitizeKit(kit);
    installKit(d, kit);
    setFixedText(d.values.KitName, KitNameSize, fixedText(conversion.destinationKitName, DestinationKitNameSize));
    // Has to follow installKit, because the table finds lines by the keys now in the document.
    RebuildKeyLineTable(d);
    return 1;
}
