/*
 * Builds the ordered list of folders to search for data from the running program's location and
 * the folder compiled in.
 */
#include "document/data_folders.h"

#include <algorithm>
#include <filesystem>

std::string programFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::vector<std::string> dataFolders()
{
    std::vector<std::string> folders;
    const auto add = [&folders](const std::filesystem::path& folder) {
        // Normalizing first lets the duplicate check compare equal spellings:
        // "/opt/x/bin/../share/tarvenoli" becomes "/opt/x/share/tarvenoli".
        const std::string text = folder.lexically_normal().string();
        if (!text.empty() && std::find(folders.begin(), folders.end(), text) == folders.end()) folders.push_back(text);
    };
    if (const std::string program = programFolder(); !program.empty()) {
        add(program);
        add(std::filesystem::path(program) / ".." / "share" / "tarvenoli");
    }
    add(VAMELKO_DATA_DIR);
    return folders;
}
