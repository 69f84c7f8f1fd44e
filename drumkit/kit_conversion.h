#pragma once
// Kit conversion: moves the notes of the patterns in use from the lines of the current kit to
// the lines of a destination kit, then makes the destination kit the document's kit.
// The conversion file (".cnv") is the first four fields of KitConversion, 522 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "document/document.h"
#include "document/warnings.h"

constexpr int ConversionDescriptionSize = 30;
constexpr int ConversionMapEntries = 26;  // entry 25 belongs to no line
constexpr int DestinationKitNameSize = 128;
constexpr size_t ConversionFileSize =
    ConversionDescriptionSize + ConversionMapEntries * 2 + sizeof(DrumKit) + DestinationKitNameSize;
static_assert(ConversionFileSize == 522);

struct KitConversion {
    char description[ConversionDescriptionSize] = {};
    uint16_t ConversionMap[ConversionMapEntries] = {};  // source line -> destination line
    DrumKit DestinationKit = {};
    char destinationKitName[DestinationKitNameSize] = {};
    bool assigned = false;  // a destination kit was chosen or a conversion loaded
};

// Results of LoadConversionFile.
constexpr int ConversionLoaded = 1;
constexpr int ConversionNotOpened = 0;  // warning 1, for the caller to show
constexpr int ConversionRefused = -1;   // the map names no line; the caller tells the user
inline constexpr const char* RefusedConversionText = "Not a valid Drum Kit Conversion file!";

// Every entry i := i (entry 25 too).
void SetIdentityMap(KitConversion& conversion);
// Entries 0 to 24 all name a line 0 to 24.
bool conversionMapIsValid(const KitConversion& conversion);

// Lays up to 522 bytes of a conversion file over `conversion` (a short file leaves the rest as
// it was). Gives ConversionLoaded, or ConversionRefused with `conversion` unchanged when the
// resulting map names a line above 24. Keys above 127 become 127, texts end inside their fields.
int readConversionBytes(KitConversion& conversion, std::span<const uint8_t> bytes);
std::array<uint8_t, ConversionFileSize> conversionFileBytes(const KitConversion& conversion);

// Reads a conversion file; on ConversionLoaded the assigned flag is set. ConversionNotOpened
// leaves warning 1 in `warning`; ConversionRefused leaves no code but the path and the reason in
// its detail, for the line below RefusedConversionText.
int LoadConversionFile(KitConversion& conversion, const std::string& path, WarningReport& warning);
// NoWarning when written; otherwise warning 1, with any previous file untouched.
WarningReport SaveConversionFile(const KitConversion& conversion, const std::string& path);

// Chooses a destination kit file: its kit becomes DestinationKit, the destination kit name :=
// the file's name, the description is cleared, the map becomes the identity and the assigned
// flag is set; NoWarning. A file that cannot be read or is no kit file (readKitFile): warning 1,
// the conversion unchanged.
WarningReport LoadDestinationKit(KitConversion& conversion, const std::string& path);

// Moves the cells of patterns 0 to PatternsInUse - 1 (per column, the highest source line
// mapped to a destination line wins, an unmapped destination line ends empty), copies names and
// keys of all 26 records from DestinationKit, KitName := the destination kit name, rebuilds the
// KeyLineTable and sets Modified. Gives 0 and changes nothing when the map is not valid.
int ApplyKitConversion(Document& d, const KitConversion& conversion);
