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

// The kit of the first "rv.std" that can be read and is a kit. Otherwise `error` names a file
// that is there but cannot be read or is no kit, or the folders looked in.
std::optional<DrumKit> readStandardKit(const std::vector<std::string>& folders, FileError& error)
{
    std::string lookedIn;
    error = FileError{};
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        FileError failure;
        if (auto kit = readKitFile((std::filesystem::path(folder) / StandardKitFile).string(), failure)) return kit;
        if (failure.number != ENOENT && error.path.empty()) error = failure;
        lookedIn += (lookedIn.empty() ? "" : ", ") + folder;
    }
    if (error.path.empty()) error = FileError{StandardKitFile, ENOENT, "Not found in " + lookedIn};
    return std::nullopt;
}

}  // namespace

std::vector<std::string> standardKitFolders() { return dataFolders(); }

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

    std::optional<DrumKit> kit;
    FileError error;
    if (fixedText(d.values.KitName, KitNameSize) != StandardKitName) {
        if (!defaultPath.empty())
            kit = readKitFile(defaultPath, error);
        else
            error = FileError{"", ENOENT, "No default kit file is set"};
        if (!kit) warnings.push_back({WarningNoDefaultKit, error.path.empty() ? error.reason() : error.describe()});
    }
    if (!kit) kit = readStandardKit(kitFolders, error);
    if (!kit) {
        warnings.push_back({WarningStandardKitProblem, error.describe()});
        return 0;
    }
    installKit(d, *kit);
    RebuildKeyLineTable(d);
    return 1;
}
