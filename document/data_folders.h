#pragma once
// Where the installed data (the standard kit, the help pages) is looked for: next to the program
// (a build tree), then "../share/tarvenoli" from the program's folder (an install under any prefix,
// also after the tree was moved), then the folder configured at build time.

#include <string>
#include <vector>

// The folder of the running program; empty when the system does not tell.
std::string programFolder();

// The folders above, in order, without duplicates.
std::vector<std::string> dataFolders();
