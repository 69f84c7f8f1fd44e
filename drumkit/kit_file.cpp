#include "drumkit/kit_file.h"

#include <algorithm>
#include <cstring>

#include "document/file_io.h"
#include "document/warnings.h"

void sanitizeKit(DrumKit& kit)
{
    for (InstrumentEntry& entry : kit.entries) {
        entry.name[InstrumentNameSize - 1] = '\0';
        entry.key = std::min(entry.key, MaxKitKey);
    }
}

void overlayKitBytes(DrumKit& kit, std::span<const uint8_t> bytes)
{
    if (!bytes.empty())
        std::memcpy(&kit, bytes.data(), std::min(bytes.size(), KitFileSize));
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

int LoadKitFile(Document& d, const std::string& path)
{
    FileError error;
    const auto bytes = readFileHead(path, KitFileSize, error);
    if (!bytes) {
        ShowWarning(d, WarningFileNotFound, error.describe());
        return 0;
    }
    DrumKit kit = currentKit(d);
    overlayKitBytes(kit, *bytes);
    installKit(d, kit);
    RebuildKeyLineTable(d);
    setFixedText(d.state.KitName, KitNameSize, FileNamePart(path));
    d.state.Modified = true;
    return 1;
}

int SaveKitFile(Document& d, const std::string& path)
{
    FileError error;
    if (!writeFileSafely(path, kitFileBytes(currentKit(d)), error)) {
        ShowWarning(d, WarningFileNotFound, error.describe());
        return 0;
    }
    setFixedText(d.state.KitName, KitNameSize, FileNamePart(path));
    return 1;
}
