#pragma once
// The program's command line: --help, --version, --settings FILE and at most one work file
// (double quotes around it, as a launcher may pass them, still come off).

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, UsageError };
    Action action = Action::Run;
    std::string fileName;      // empty: start with the empty document
    std::string settingsFile;  // empty: the usual settings file
    std::string message;       // the help or version text, or what was wrong
};

// Reads the arguments after the program name. Options Qt itself takes (such as -platform) are
// to be removed before, as QApplication does.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The arguments without the options that QApplication takes for itself (-platform NAME,
// -style=NAME, -reverse, ...; with one dash or two), so that the program's own can be checked
// before anything needs a display. Nothing after "--" is taken.
std::vector<std::string> withoutQtOptions(const std::vector<std::string>& arguments);

// A file name as the command line gives it: a trailing double quote removed, then a leading one.
std::string commandLineFileName(std::string argument);

// The program's version, as the build gives it.
const char* programVersion();
