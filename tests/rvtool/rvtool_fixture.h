/*
 * A test hands over an argument list or a whole command line. Both end in one shell call whose two
 * output streams go to files in the test's own folder and come back as text with the exit code.
 * The next call overwrites those files, but a result already holds copies of their contents.
 * Settings and state are private to the test as well.
 */
#pragma once
// Runs the built rvtool as a script would, through the shell, in a temporary folder.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

class RvtoolTest : public ::testing::Test {
protected:
    // Keeps spaces and $ from the shell; the text must hold no single quote, which would end the
    // quoting.
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }
    static std::string rvtoolCommand(const std::vector<std::string>& args)
    {
        std::string command = quoted(VAMELKO_BINARY_DIR "/bin/rvtool");
        for (const std::string& arg : args) command += " " + quoted(arg);
        return command;
    }

    // Runs a shell command line; what its last command prints is collected.
    RunResult shell(const std::string& line)
    {
        const auto out = folder.file("stdout"), err = folder.file("stderr");
        // The parentheses make the redirection cover every command of the line, not just the last.
        const std::string command = "(" + line + ") >" + quoted(out.string()) + " 2>" + quoted(err.string());
        const int status = std::system(command.c_str());
        const auto text = [](const std::filesystem::path& path) {
            const auto bytes = testing_support::readFileBytes(path);
            return std::string(bytes.begin(), bytes.end());
        };
        // -1 stands for a shell that did not exit normally.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out), text(err)};
    }

    RunResult run(const std::vector<std::string>& args) { return shell(rvtoolCommand(args)); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        testing_support::writeFileBytes(folder.file(name), bytes);
        return folder.file(name).string();
    }

    nlohmann::json info(const std::string& path)
    {
        const RunResult result = run({"info", path});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return nlohmann::json::parse(result.out);
    }

    testing_support::TemporaryFolder folder;
    testing_support::PrivateSettings settings;
};
