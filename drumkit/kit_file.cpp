/*
 * Moves drum kits between raw file bytes, the DrumKit struct and the document. Whole kit files
 * pass a strict check that rejects them at the first bad value, while bytes laid over an existing
 * kit are only brought into range. Installing a kit does not update the key table, so code that
 * installs one rebuilds the table afterwards. User changes run inside a DocumentEdit, opened only
 * once the file work or the range check has succeeded.
 */
#include "drumkit/kit_file.h"

#include <algorithm>
#include <cstring>

#include "document/document_edit.h"
#include "document/file_io.h"
#include "document/warnings.h"

namespace {

// Latin-1 text: no control character of either half.
bool isPrintable(uint8_t byte) { return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0; }

}  // namespace

std::optional<DrumKit> parseKitFile(std::span<const uint8_t> bytes, std::string& problem)
{
    // readKitFile passes on at most 313 bytes, so the true size of a longer file is not known here
    // and the message can only say "more".
    if (bytes.size() != KitFileSize) {
        problem = "Not a kit file: a kit file has " + std::to_string(KitFileSize) + " bytes, this one " +
                  (bytes.size() > KitFileSize ? "more" : std::to_string(bytes.size()));
        return std::nullopt;
    }
    DrumKit kit;
    // The file is the memory image of the struct, so changing its fields or their sizes changes
    // the file format.
    std::memcpy(&kit, bytes.data(), KitFileSize);
    for (int record = 0; record < KitRecords; ++record) {
        const InstrumentEntry& entry = kit.entries[record];
        // Only the text before the NUL is examined, so leftover bytes behind it do not get a file
        // refused.
        const auto name = fixedText(entry.name, InstrumentNameSize);
        const auto unprintable =
            std::find_if_not(name.begin(), name.end(), [](char c) { return isPrintable(uint8_t(c)); });
        if (unprintable != name.end()) {
            problem =
                "Not a kit file: the name of instrument " + std::to_string(record + 1) + " holds a control character";
            return std::nullopt;
        }
        if (entry.key > MaxKitKey) {
            problem = "Not a kit file: instrument " + std::to_string(record + 1) + " has key " +
                      std::to_string(entry.key) + ", above 127";
            return std::nullopt;
        }
    }
    // Has to come after the key check: it lowers keys above 127 to 127, so run earlier it would
    // let a bad file pass. What is left for it here is to end a name that fills its field.
    sanitizeKit(kit);
    return kit;
}

std::optional<DrumKit> readKitFile(const std::string& path, FileError& error)
{
    // One byte more than a kit, to tell a longer file from a kit.
    const auto bytes = readFileHead(path, KitFileSize + 1, error);
    if (!bytes) return std::nullopt;
    // The reason goes into the error although the reading itself worked; otherKind then tells a
    // file of the wrong kind from one that could not be read.
    auto kit = parseKitFile(*bytes, error.ownText);
    error.otherKind = !kit;
    return kit;
}

void overlayKitBytes(DrumKit& kit, std::span<const uint8_t> bytes)
{
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(&kit, bytes.data(), std::min(bytes.size(), KitFileSize));
    sanitizeKit(kit);
}

DrumKit currentKit(const Document& d)
{
    DrumKit kit;
    for (int record = 0; record < KitRecords; ++record) {
        std::memcpy(kit.entries[record].name, d.tables.drumKit.entries[record].name, InstrumentNameSize);
        kit.entries[record].key = kitKey(d, record);
    }
    return kit;
}

// Opens no edit and leaves the key table alone. Until the caller runs RebuildKeyLineTable, the
// table still reflects the previous keys.
void installKit(Document& d, const DrumKit& kit)
{
    for (int record = 0; record < KitRecords; ++record) {
        std::memcpy(d.tables.drumKit.entries[record].name, kit.entries[record].name, InstrumentNameSize);
        setKitKey(d, record, kit.entries[record].key);
    }
}

std::array<uint8_t, KitFileSize> kitFileBytes(const DrumKit& kit)
{
    std::array<uint8_t, KitFileSize> bytes;
    std::memcpy(bytes.data(), &kit, KitFileSize);
    return bytes;
}

WarningReport LoadKitFile(Document& d, const std::string& path)
{
    FileError error;
    const auto kit = readKitFile(path, error);
    if (!kit) return {WarningFileNotFound, error.describe()};
    DocumentEdit edit(d, CellScope::none(), KitChanged | KitNameChanged);
    edit.setName("Load Kit");
    installKit(d, *kit);
    RebuildKeyLineTable(d);
    setFixedText(d.values.KitName, KitNameSize, FileNamePart(path));
    return {};
}

WarningReport SaveKitFile(Document& d, const std::string& path)
{
    FileError error;
    if (!writeFileSafely(path, kitFileBytes(currentKit(d)), error)) return {WarningFileNotFound, error.describe()};
    // The kit takes the file's name only after the write has succeeded. The kit's contents do not
    // change here, hence ModifiedRule::Keep.
    DocumentEdit edit(d, CellScope::none(), KitNameChanged, ModifiedRule::Keep);
    setFixedText(d.values.KitName, KitNameSize, FileNamePart(path));
    return {};
}

void renameInstrument(Document& d, int record, std::string_view name)
{
    // Record 25 exists in the kit but belongs to no line, so it is turned away here along with
    // negative numbers.
    if (record < 0 || record >= LinesPerPattern) return;
    DocumentEdit edit(d, CellScope::none(), KitChanged);
    edit.setName("Rename Instrument");
    setFixedText(d.tables.drumKit.entries[record].name, InstrumentNameSize, name);
}

void setInstrumentKey(Document& d, int record, uint16_t key)
{
    if (record < 0 || record >= LinesPerPattern) return;
    DocumentEdit edit(d, CellScope::none(), KitChanged);
    edit.setName("Instrument Key");
    setKitKey(d, record, std::min(key, MaxKitKey));
    // Key 35 has entry 0, so key 60 sets entry 25. If another line held that entry, this line
    // takes it over; the entry of this line's former key stays as it was.
    if (key >= FirstTableKey && key <= LastTableKey) d.tables.keyLineTable[key - FirstTableKey] = uint8_t(record);
}
