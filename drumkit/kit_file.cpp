#include "drumkit/kit_file.h"

#include <algorithm>
#include <cstring>

#include "document/document_edit.h"
#include "document/file_io.h"
#include "document/warnings.h"

void sanitizeKit(DrumKit& kit)
{
    for (InstrumentEntry& entry : kit.entries) {
        // A name that already ends inside its field keeps every byte the file holds.
        if (!std::memchr(entry.name, 0, InstrumentNameSize)) entry.name[InstrumentNameSize - 1] = '\0';
        entry.key = std::min(entry.key, MaxKitKey);
    }
}

void overlayKitBytes(DrumKit& kit, std::span<const uint8_t> bytes)
{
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
    const auto bytes = readFileHead(path, KitFileSize, error);
    if (!bytes) return {WarningFileNotFound, error.describe()};
    DocumentEdit edit(d, CellScope::none(), KitChanged | KitNameChanged);
    DrumKit kit = currentKit(d);
    overlayKitBytes(kit, *bytes);
    installKit(d, kit);
    RebuildKeyLineTable(d);
    setFixedText(d.values.KitName, KitNameSize, FileNamePart(path));
    return {};
}

WarningReport SaveKitFile(Document& d, const std::string& path)
{
    FileError error;
    if (!writeFileSafely(path, kitFileBytes(currentKit(d)), error)) return {WarningFileNotFound, error.describe()};
    DocumentEdit edit(d, CellScope::none(), KitNameChanged, ModifiedRule::Keep);
    setFixedText(d.values.KitName, KitNameSize, FileNamePart(path));
    return {};
}

void renameInstrument(Document& d, int record, std::string_view name)
{
    if (record < 0 || record >= LinesPerPattern) return;
    DocumentEdit edit(d, CellScope::none(), KitChanged);
    setFixedText(d.tables.drumKit.entries[record].name, InstrumentNameSize, name);
}

void setInstrumentKey(Document& d, int record, uint16_t key)
{
    if (record < 0 || record >= LinesPerPattern) return;
    DocumentEdit edit(d, CellScope::none(), KitChanged);
    setKitKey(d, record, std::min(key, MaxKitKey));
    if (key >= FirstTableKey && key <= LastTableKey) d.tables.keyLineTable[key - FirstTableKey] = uint8_t(record);
}
