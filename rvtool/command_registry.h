#pragma once
// rvtool's subcommands register themselves here, each from its own file.

#include <string>
#include <vector>

namespace rvtool {

// Exit codes: 0 success; 1 failure (the warning text is on stderr); 2 usage error.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

using CommandFunction = int (*)(const std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* usage;  // the argument synopsis, shown by --help
    CommandFunction run;
};

// Registers a command; use through a static CommandRegistrar in the command's file.
void registerCommand(const Command& command);
const std::vector<Command>& commands();

struct CommandRegistrar {
    explicit CommandRegistrar(const Command& command) { registerCommand(command); }
};

// Prints "usage: rvtool NAME USAGE" to stderr and gives ExitUsage.
int usageError(const Command& command, const std::string& problem);

}  // namespace rvtool
