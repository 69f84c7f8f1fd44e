/*
 * Builds candidate folder paths from environment variables, the location of the running program
 * and a path set at build time. All steps pass an empty path or string for "not available", and
 * dataFolders drops those while it collects the rest. Nothing here checks that a folder exists, so
 * callers must be ready for missing ones.
 */
#include "document/data_folders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// The variable's value when it is an absolute path; a relative one would name a folder below
// wherever the program was started.
std::filesystem::path absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return {};
    std::filesystem::path path(value);
    // An empty value is not absolute either, so unset, empty and relative variables all end as the
    // empty path that sends callers on to their next choice.
    return path.is_absolute() ? path : std::filesystem::path();
}

std::filesystem::path userDataFolder()
{
    if (auto data = absoluteVariable("XDG_DATA_HOME"); !data.empty()) return data / "tarvenoli";
    if (auto home = absoluteVariable("HOME"); !home.empty()) return home / ".local" / "share" / "tarvenoli";
    return {};
}

}  // namespace

std::string userStateFolder()
{
    if (auto state = absoluteVariable("XDG_STATE_HOME"); !state.empty()) return (state / "tarvenoli").string();
    if (auto home = absoluteVariable("HOME"); !home.empty()) return (home / ".local" / "state" / "tarvenoli").string();
    return {};
}

std::string programFolder()
{
    std::error_code error;
    // With the error_code overload a failed read comes back in `error` instead of as an exception.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::vector<std::string> dataFolders()
{
    std::vector<std::string> folders;
    const auto add = [&folders](const std::filesystem::path& folder) {
        // Normalizing works on the text alone: /opt/x/bin/../share becomes /opt/x/share, so two
        // spellings of one folder compare equal. The first one added keeps its place.
        const std::string text = folder.lexically_normal().string();
        if (!text.empty() && std::find(folders.begin(), folders.end(), text) == folders.end()) folders.push_back(text);
    };
    add(absoluteVariable(DataFolderVariable));
    add(userDataFolder());
    if (const std::string program = programFolder(); !program.empty()) {
        add(program);
        add(std::filesystem::path(program) / ".." / "share" / "tarvenoli");
    }
    add(VAMELKO_DATA_DIR);
    return folders;
}
