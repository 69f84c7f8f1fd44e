// rvtool: the command-line companion. It never opens a window and never asks: message boxes
// print to stderr and take their safe answer. This is the one file that holds the parser.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "rvtool/command_registry.h"
#include "rvtool/decimal_number.h"
#include "rvtool/standard_output.h"
#include "tarvenoli_version.h"

namespace rvtool {

namespace {

constexpr const char* ExitStatusText = "Exit status: 0 success, 1 failure (the warning text on stderr), 2 usage error.";

std::string overview()
{
    // Built from the command table, so a command added to commands() shows up here without another
    // edit.
    std::string text = "usage: rvtool COMMAND ARGUMENTS\n\nCommands:\n";
    for (const Command& command : commands())
        text += std::string("  rvtool ") + command.name + " " + command.usage + "\n";
    text += "\n'-' stands for standard input (info, import's MIDI file) or standard output (export, render).\n";
    text += "'rvtool COMMAND --help' describes a command.\n\n";
    return text + ExitStatusText + "\n";
}

const Command* commandNamed(const std::string& name)
{
    for (const Command& command : commands())
        if (name == command.name) return &command;
    return nullptr;
}

// The command the parse reached, if any.
const Command* parsedCommand(const CLI::App& app)
{
    for (const CLI::App* sub : app.get_subcommands())
        if (const Command* command = commandNamed(sub->get_name())) return command;
    return nullptr;
}
}  // namespace

DeclaredOption& DeclaredOption::required()
{
    // Returns the same object so that calls chain, as in number(...).typeName(...).required().
    option_->required();
    return *this;
}

DeclaredOption& DeclaredOption::typeName(const std::string& name)
{
    option_->type_name(name);
    return *this;
}

void CommandOptions::argument(const std::string& name, std::string& value, const std::string& description)
{
    // The parser keeps a reference to `value` and writes it during the parse, so the variable must
    // outlive this call. That holds for the other declaring methods too.
    command_->add_option(name, value, description)->required();
}

DeclaredOption CommandOptions::text(const std::string& name, std::string& value, const std::string& description)
{
    return DeclaredOption(command_->add_option(name, value, description));
}

DeclaredOption CommandOptions::text(const std::string& name, std::function<void(const std::string&)> take,
                                    const std::string& description)
{
    auto read = [take = std::move(take)](const std::string& text) {
        try {
            take(text);
        } catch (const UsageProblem& problem) {
            // CLI::ValidationError is a CLI::ParseError, so runCommandLine's handler catches it
            // and reports it with the command's usage line; a UsageProblem would pass that handler
            // by.
            throw CLI::ValidationError(problem.what());
        }
    };
    return DeclaredOption(command_->add_option_function<std::string>(name, read, description));
}

DeclaredOption CommandOptions::list(const std::string& name, std::vector<std::string>& values,
                                    const std::string& description)
{
    // One value for each occurrence, and all occurrences kept: "--mute 1 --mute 3" gives {"1",
    // "3"}, while in "--mute 1 3" the 3 is not taken as a second line.
    return DeclaredOption(command_->add_option(name, values, description)
                              ->expected(1)
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
}

template <class T>
DeclaredOption CommandOptions::number(const std::string& name, T& value, const std::string& description)
{
    // `value` is captured by reference because the parse fills it later, `name` by copy because
    // the caller's string may be gone by then.
    auto read = [&value, name](const std::string& text) {
        if (!parseDecimal(text, value))
            throw CLI::ValidationError(name + " needs a decimal number, not '" + text + "'");
    };
    return DeclaredOption(command_->add_option_function<std::string>(name, read, description))
        .typeName(std::is_floating_point_v<T> ? "NUMBER" : "N");
}
// The template's body is in this file only, so each number type that commands use needs its
// instantiation here; another type would fail at link time.
template DeclaredOption CommandOptions::number(const std::string&, int&, const std::string&);
template DeclaredOption CommandOptions::number(const std::string&, uint32_t&, const std::string&);
template DeclaredOption CommandOptions::number(const std::string&, double&, const std::string&);

void CommandOptions::flag(const std::string& name, bool& value, const std::string& description)
{
    command_->add_flag(name, value, description);
}

bool CommandOptions::given(const std::string& name) const { return command_->count(name) > 0; }

const std::vector<Command>& commands()
{
    // Built on the first call and kept until the program ends, so the pointers commandNamed
    // returns stay valid. The order here is the order of the overview.
    static const std::vector<Command> all{convertKitCommand(), devicesCommand(), exportCommand(),  importCommand(),
                                          infoCommand(),       newCommand(),     patternCommand(), playCommand(),
                                          renderCommand(),     songCommand()};
    return all;
}

int usageError(const Command& command, const std::string& problem)
{
    // An empty problem prints the usage line alone. The status is returned so that a caller can
    // report and leave in one statement.
    if (!problem.empty()) std::fprintf(stderr, "rvtool %s: %s\n", command.name, problem.c_str());
    std::fprintf(stderr, "usage: rvtool %s %s\n", command.name, command.usage);
    return ExitUsage;
}

int runCommandLine(int argc, char** argv)
{
    CLI::App app("rvtool: batch work and scripted checks on Tarvenoli Professional files.", "rvtool");
    constexpr const char* VersionText = "rvtool " TARVENOLI_VERSION;
    app.set_version_flag("--version", VersionText, "Print the version and exit");
    // Exactly one command for each run.
    app.require_subcommand(1);
    app.footer(ExitStatusText);
    CommandRun run;
    for (const Command& command : commands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.description);
        sub->footer(std::string("usage: rvtool ") + command.name + " " + command.usage + "\n" + ExitStatusText);
        sub->set_version_flag("--version", VersionText, "Print the version and exit");
        CommandOptions options(*sub);
        // Every command is defined on every run, whichever is called, so define may only declare
        // options and return the work to do. `options` ends with this loop pass, so the returned
        // function must not refer to it.
        CommandRun commandRun = command.define(options);
        // The callback only stores the command's function; the work starts after the parse has
        // succeeded, outside the try block below.
        sub->callback([&run, commandRun] { run = commandRun; });
    }
    if (argc < 2) {
        std::fputs(overview().c_str(), stderr);
        return ExitUsage;
    }
    // Handled before the lookup below, and on stdout with success, because here the text was asked
    // for.
    if (!std::strcmp(argv[1], "help")) {
        std::fputs(overview().c_str(), stdout);
        return ExitSuccess;
    }
    // A first argument with a dash goes on to the parser, which knows --help and --version;
    // another word that names no command is reported here with the whole overview.
    if (argv[1][0] != '-' && !commandNamed(argv[1])) {
        std::fprintf(stderr, "rvtool: unknown command '%s'\n\n%s", argv[1], overview().c_str());
        return ExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is a ParseError too, so this handler must stand before the next one. Once a
        // command was reached, app.help() gives that command's help.
        std::cout << (app.get_subcommands().empty() ? overview() : app.help()) << std::flush;
        return ExitSuccess;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)  // --version
            return app.exit(error, std::cout, std::cerr);
        // An error after a command's name gets that command's usage line, an error before it the
        // overview.
        if (const Command* command = parsedCommand(app)) return usageError(*command, error.what());
        std::fprintf(stderr, "rvtool: %s\n\n%s", error.what(), overview().c_str());
        return ExitUsage;
    }
    return run ? run() : ExitUsage;
}

}  // namespace rvtool

int main(int argc, char** argv)
{
    // A file-size limit (ulimit -f) is then a write error with its reason, not a silent end.
    std::signal(SIGXFSZ, SIG_IGN);
    return rvtool::finishStandardOutput(rvtool::runCommandLine(argc, argv));
}
