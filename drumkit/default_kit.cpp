#include "drumkit/default_kit.h"

#include <cerrno>
#include <filesystem>
#include <optional>

#include "document/data_folders.h"
#include "document/file_io.h"
#include "document/warnings.h"
#include "drumkit/kit_file.h"
#include "platform/settings_store.h"

namespace {

// The first "rv.std" that can be read. Otherwise `error` names a file that is there but cannot
// be read, or the folders looked in.
std::optional<std::vector<uint8_t>> readStandardKit(const std::vector<std::string>& folders, FileError& error)
{
    std::string lookedIn;
    error = FileError{};
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        FileError failure;
        if (auto bytes = readFileHead((std::filesystem::path(folder) / StandardKitFile).string(), KitFileSize, failure))
            return bytes;
        if (failure.number != ENOENT && error.path.empty()) error = failure;
        lookedIn += (lookedIn.empty() ? "" : ", ") + folder;
    }
    if (error.path.empty()) error = FileError{StandardKitFile, ENOENT, "Not found in " + lookedIn};
    return std::nullopt;
}

}  // namespace

std::vector<std::string> standardKitFolders()
{
    std::vector<std::string> folders = dataFolders();
    folders.push_back(".");
    return folders;
}

int LoadDefaultKit(Document& d, std::vector<WarningReport>& warnings)
{
    return LoadDefaultKit(d, standardKitFolders(), warnings);
}

int LoadDefaultKit(Document& d, const std::vector<std::string>& kitFolders, std::vector<WarningReport>& warnings)
{
    std::string defaultPath;
    if (platform::settingsKeyExists(platform::DrumKitKey)) {
        defaultPath = platform::readSetting(platform::DrumKitKey, "Default").value_or("");
        setFixedText(d.values.KitName, KitNameSize, platform::readSetting(platform::DrumKitKey, "Name").value_or(""));
    } else {
        // A first run has no default yet: the standard kit is the one meant, without a warning.
        setFixedText(d.values.KitName, KitNameSize, StandardKitName);
    }

    std::optional<std::vector<uint8_t>> bytes;
    FileError error;
    if (fixedText(d.values.KitName, KitNameSize) != StandardKitName) {
        if (!defaultPath.empty())
            bytes = readFileHead(defaultPath, KitFileSize, error);
        else
            error = FileError{"", ENOENT, "No default kit file is set"};
        if (!bytes) warnings.push_back({WarningNoDefaultKit, error.path.empty() ? error.reason() : error.describe()});
    }
    if (!bytes) bytes = readStandardKit(kitFolders, error);
    if (!bytes) {
        warnings.push_back({WarningStandardKitProblem, error.describe()});
        return 0;
    }
    DrumKit kit = currentKit(d);
    overlayKitBytes(kit, *bytes);
    installKit(d, kit);
    RebuildKeyLineTable(d);
    return 1;
}
