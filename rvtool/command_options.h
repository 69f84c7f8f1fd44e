#pragma once
// What a command declares on its subcommand: arguments, options and flags. Only main.cpp sees
// the parser behind it, so the parser's templates are compiled once and not in every command.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace rvtool {

// Thrown by an option's own reading of its text: a usage error that names the problem.
struct UsageProblem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class DeclaredOption {
public:
    explicit DeclaredOption(CLI::Option* option) : option_(option) {}
    DeclaredOption& required();
    DeclaredOption& typeName(const std::string& name);

private:
    CLI::Option* option_;
};

class CommandOptions {
public:
    explicit CommandOptions(CLI::App& command) : command_(&command) {}

    // A positional argument; every one of ours must be given.
    void argument(const std::string& name, std::string& value, const std::string& description);
    DeclaredOption text(const std::string& name, std::string& value, const std::string& description);
    // An option whose text `take` reads; `take` throws UsageProblem for a text it refuses.
    DeclaredOption text(const std::string& name, std::function<void(const std::string&)> take,
                        const std::string& description);
    // An option that may be given many times, each with one value.
    DeclaredOption list(const std::string& name, std::vector<std::string>& values, const std::string& description);
    // An option whose value is a decimal number (parseDecimal); other texts are usage errors.
    template <class T>
    DeclaredOption number(const std::string& name, T& value, const std::string& description);
    void flag(const std::string& name, bool& value, const std::string& description);
    // Whether the option was on the command line.
    bool given(const std::string& name) const;

private:
    CLI::App* command_;
};

}  // namespace rvtool
