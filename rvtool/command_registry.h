#pragma once
// rvtool's subcommands, each defined in its own file. A command declares its options and
// arguments on its subcommand and gives back what runs once they are parsed.

#include <functional>
#include <string>
#include <vector>

#include "rvtool/command_options.h"

namespace rvtool {

// Exit codes: 0 success; 1 failure (the warning text is on stderr); 2 usage error.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

using CommandRun = std::function<int()>;

struct Command {
    const char* name;
    const char* usage;        // the argument synopsis, shown by rvtool --help and in usage errors
    const char* description;  // one line for rvtool --help
    CommandRun (*define)(CommandOptions& command);
};

const Command& convertKitCommand();
const Command& devicesCommand();
const Command& exportCommand();
const Command& importCommand();
const Command& infoCommand();
const Command& newCommand();
const Command& patternCommand();
const Command& playCommand();
const Command& renderCommand();
const Command& songCommand();

// Every command, in the order --help lists them.
const std::vector<Command>& commands();

// Prints "usage: rvtool NAME USAGE" to stderr and gives ExitUsage.
int usageError(const Command& command, const std::string& problem);

}  // namespace rvtool
