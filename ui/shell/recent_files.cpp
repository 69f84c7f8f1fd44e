#include "ui/shell/recent_files.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

#include "platform/settings_store.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/work_file_commands.h"

namespace {

constexpr const char* RecentFilesKey = "Recent Files";
// Beside the menu's own ids (101..112), one per entry.
constexpr int FirstRecentFileCommand = 121;

std::string valueName(int index) { return "File" + std::to_string(index + 1); }

}  // namespace

std::vector<std::string> recentFiles()
{
    std::vector<std::string> files;
    for (int index = 0; index < MaxRecentFiles; ++index)
        if (auto path = platform::readSetting(RecentFilesKey, valueName(index)); path && !path->empty())
            files.push_back(*path);
    return files;
}

void rememberRecentFile(const std::string& path)
{
    if (path.empty()) return;
    std::vector<std::string> files = recentFiles();
    std::erase(files, path);
    files.insert(files.begin(), path);
    files.resize(MaxRecentFiles);  // the entries past the last file are emptied
    std::vector<std::string> names;
    for (int index = 0; index < MaxRecentFiles; ++index) names.push_back(valueName(index));
    std::vector<platform::SettingValue> values;
    for (size_t index = 0; index < names.size(); ++index) values.push_back({names[index], files[index]});
    platform::writeSettings(RecentFilesKey, values);
}

bool isRecentFileCommand(int commandId)
{
    return commandId >= FirstRecentFileCommand && commandId < FirstRecentFileCommand + MaxRecentFiles;
}

int recentFileCommand(int index) { return FirstRecentFileCommand + index; }

void openRecentFile(int commandId)
{
    const std::vector<std::string> files = recentFiles();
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
        QAction* action =
            menu->addAction(QStringLiteral("&%1 %2").arg(index + 1).arg(QString::fromStdString(files[index])));
        action->setData(id);
        QObject::connect(action, &QAction::triggered, action, [id] { DispatchCommand(id); });
    }
    menu->menuAction()->setEnabled(!files.empty());
}
