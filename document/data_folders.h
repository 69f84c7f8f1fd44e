#pragma once
// Where the data files (the standard kit, the help pages) are looked for, in this order:
// - the folder that TARVENOLI_DATA_DIR names (tests, portable installs);
// - the user's data folder, $XDG_DATA_HOME/tarvenoli or else ~/.local/share/tarvenoli;
// - the install's data folder: next to the program, "../share/tarvenoli" from the program's
//   folder (an install under any prefix, also after the tree was moved, and the build tree, which
//   has the same layout), then the folder configured at build time.
// A variable that names no absolute path is ignored: the current folder is never searched.

#include <string>
#include <vector>

inline constexpr const char* DataFolderVariable = "TARVENOLI_DATA_DIR";

// The user's folder for state that outlives a run, $XDG_STATE_HOME/tarvenoli or else
// ~/.local/state/tarvenoli; empty when neither names an absolute folder.
std::string userStateFolder();

// The folder of the running program; empty when the system does not tell.
std::string programFolder();

// The folders above, in order, without duplicates.
std::vector<std::string> dataFolders();
