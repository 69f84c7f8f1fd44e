#include "drumkit/default_kit.h"

#include <filesystem>
#include <optional>
#include <unistd.h>

#include "document/file_io.h"
#include "document/warnings.h"
#include "drumkit/kit_file.h"
#include "platform/settings_store.h"

namespace {

std::string programFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::optional<std::vector<uint8_t>> readStandardKit(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        if (auto bytes = readWholeFile((std::filesystem::path(folder) / StandardKitFile).string()))
            return bytes;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> standardKitFolders()
{
    return {programFolder(), VAMELKO_DATA_DIR, "."};
}

int LoadDefaultKit(Document& d) { return LoadDefaultKit(d, standardKitFolders()); }

int LoadDefaultKit(Document& d, const std::vector<std::string>& kitFolders)
{
    std::string defaultPath;
    if (platform::settingsKeyExists(platform::DrumKitKey)) {
        defaultPath = platform::readSetting(platform::DrumKitKey, "Default").value_or("");
        setFixedText(d.state.KitName, KitNameSize, platform::readSetting(platform::DrumKitKey, "Name").value_or(""));
    } else {
        // A first run has no default yet: the standard kit is the one meant, without a warning.
        setFixedText(d.state.KitName, KitNameSize, StandardKitName);
    }

    std::optional<std::vector<uint8_t>> bytes;
    if (fixedText(d.state.KitName, KitNameSize) != StandardKitName) {
        if (!defaultPath.empty())
            bytes = readWholeFile(defaultPath);
        if (!bytes)
            ShowWarning(d, WarningNoDefaultKit);
    }
    if (!bytes)
        bytes = readStandardKit(kitFolders);
    if (!bytes) {
        ShowWarning(d, WarningStandardKitProblem);
        return 0;
    }
    DrumKit kit = currentKit(d);
    overlayKitBytes(kit, *bytes);
    installKit(d, kit);
    RebuildKeyLineTable(d);
    return 1;
}
