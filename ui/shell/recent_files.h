#pragma once
// File > "Recent &Files": the last eight work files opened or saved under a new name, newest
// first, kept in the settings so that they are there after a restart.

#include <string>
#include <vector>

class QMenu;

inline constexpr int MaxRecentFiles = 8;

// The stored list, newest first; empty names are skipped.
std::vector<std::string> recentFiles();
// Puts the path first, dropping an older entry of it and anything past the eighth.
void rememberRecentFile(const std::string& path);

// Whether a command id is one of the recent-file entries, and the id of entry `index`.
bool isRecentFileCommand(int commandId);
int recentFileCommand(int index);
// Opens the entry of that command as "&Open" opens the chosen file.
void openRecentFile(int commandId);

// Rebuilds the submenu from the stored list ("&1 path", ...); disabled when the list is empty.
void fillRecentFilesMenu(QMenu* menu);
