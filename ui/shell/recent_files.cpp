/*
 * Keeps the recent paths as numbered values in the settings store and offers them as menu entries
 * with consecutive command ids. Nothing is cached here: filling the menu and opening an entry each
 * read the store again, and a command id carries only a position in the list.
 */
#include "ui/shell/recent_files.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/settings_store.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/work_file_commands.h"

namespace {

constexpr const char* RecentFilesKey = "Recent Files";
// Beside the menu's own ids (101..112), one per entry.
constexpr int FirstRecentFileCommand = 121;

std::string valueName(int index) { return "File" + std::to_string(index + 1); }

// The list as `read` gives its values, newest first, empty names skipped.
std::vector<std::string> filesIn(const std::function<std::optional<std::string>(const std::string&)>& read)
{
    std::vector<std::string> files;
    // A gap does not end the list: with only File1 and File3 set, the result has two entries.
    for (int index = 0; index < MaxRecentFiles; ++index)
        if (auto path = read(valueName(index)); path && !path->empty()) files.push_back(*path);
    return files;
}

}  // namespace

std::vector<std::string> recentFiles()
{
    return filesIn([](const std::string& name) { return platform::readSetting(RecentFilesKey, name); });
}

void rememberRecentFile(const std::string& path)
{
    if (path.empty()) return;
    // Read and written in one change of the store: programs closing at once each keep their file.
    const auto putFirst = [&](platform::SettingsChange& settings) {
        std::vector<std::string> files =
            filesIn([&](const std::string& name) { return settings.read(RecentFilesKey, name); });
        // Erased before the insert, so that a path already listed moves to the front instead of
        // appearing twice.
        std::erase(files, path);
        files.insert(files.begin(), path);
        files.resize(MaxRecentFiles);  // the entries past the last file are emptied
        for (int index = 0; index < MaxRecentFiles; ++index)
            settings.write(RecentFilesKey, valueName(index), files[size_t(index)]);
    };
    platform::FileError error;
    if (!platform::changeSettings(putFirst, &error))
        std::fprintf(stderr, "Tarvenoli Professional: cannot keep the recent files: %s\n", error.describe().c_str());
}

bool isRecentFileCommand(int commandId)
{
    // With eight entries the ids run from 121 to 128.
    return commandId >= FirstRecentFileCommand && commandId < FirstRecentFileCommand + MaxRecentFiles;
}

int recentFileCommand(int index) { return FirstRecentFileCommand + index; }

void openRecentFile(int commandId)
{
    const std::vector<std::string> files = recentFiles();
    // An id below the first one wraps to a huge index, so the single size check below refuses it
    // too, before the user is asked anything.
    const size_t index = size_t(commandId - FirstRecentFileCommand);
    if (index >= files.size() || !AskSaveChanges(theFrame())) return;
    openWorkFile(files[index]);
}

void fillRecentFilesMenu(QMenu* menu)
{
    menu->clear();
    const std::vector<std::string> files = recentFiles();
    for (size_t index = 0; index < files.size(); ++index) {
        const int id = recentFileCommand(int(index));
        // The path is filled in last, so a "%1" or "%2" within it stays as written.
        QAction* action =
            menu->addAction(QStringLiteral("&%1 %2").arg(index + 1).arg(QString::fromStdString(files[index])));
        action->setData(id);
        // The action is also the context object, so the connection ends with it.
        QObject::connect(action, &QAction::triggered, action, [id] { DispatchCommand(id); });
    }
    menu->menuAction()->setEnabled(!files.empty());
}
