#pragma once
// Running rvtool from a test, and the one-bar work files its engine commands play.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace engine_tests {

struct RvtoolRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs the built rvtool with these arguments and collects what it printed.
RvtoolRun runRvtool(const std::vector<std::string>& args);

// A work file whose song is one measure of pattern 1; each hit is {column, key} on its own
// line (the key also names the line's instrument).
bool writeOneBarSong(const std::filesystem::path& path, int tempo, int division,
                     const std::vector<std::pair<int, int>>& hits);

}  // namespace engine_tests
