// rvtool: the command-line companion. It never opens a window and never asks: message boxes
// print to stderr and take their safe answer.
#include "rvtool/command_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rvtool {

namespace {
std::vector<Command>& table()
{
    static std::vector<Command> list;
    return list;
}

void printHelp(std::FILE* out)
{
    std::fprintf(out, "usage: rvtool COMMAND ARGUMENTS\n\nCommands:\n");
    auto sorted = commands();
    std::sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const Command& command : sorted)
        std::fprintf(out, "  rvtool %s %s\n", command.name, command.usage);
    std::fprintf(out, "\nExit status: 0 success, 1 failure (the warning text on stderr), 2 usage error.\n");
}
}  // namespace

void registerCommand(const Command& command) { table().push_back(command); }
const std::vector<Command>& commands() { return table(); }

int usageError(const Command& command, const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "rvtool %s: %s\n", command.name, problem.c_str());
    std::fprintf(stderr, "usage: rvtool %s %s\n", command.name, command.usage);
    return ExitUsage;
}

}  // namespace rvtool

int main(int argc, char** argv)
{
    using namespace rvtool;
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        printHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? ExitUsage : ExitSuccess;
    }
    for (const Command& command : commands()) {
        if (std::strcmp(command.name, argv[1]) == 0)
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "rvtool: unknown command '%s'\n\n", argv[1]);
    printHelp(stderr);
    return ExitUsage;
}
