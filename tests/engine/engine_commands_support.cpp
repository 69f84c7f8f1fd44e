/*
 * Runs the rvtool binary as a child process and writes small work files for it to play. The
 * child's two output streams go to files in a temporary folder, which are read back once it has
 * exited, so a long output cannot block it as a full pipe would. The song is built in an in-memory
 * document and then saved like any other work file.
 */
#include "engine/engine_commands_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "document/document.h"
#include "document/work_file.h"
#include "support/test_support.h"

extern char** environ;

namespace engine_tests {

RvtoolRun runRvtool(const std::vector<std::string>& args)
{
    testing_support::TemporaryFolder folder;
    const std::filesystem::path out = folder.file("out.txt"), err = folder.file("err.txt");
    const std::string program = std::string(VAMELKO_BINARY_DIR) + "/bin/rvtool";
    // The pointers refer to the strings in program and args, which must stay unchanged until the
    // spawn returns. The list has to end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // FluidSynth's OpenMP workers synchronise in a library the thread sanitizer cannot see.
    setenv("OMP_NUM_THREADS", "1", 0);
    RvtoolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal reports -1, the same value that is left when the spawn itself
        // fails.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    const std::vector<unsigned char> printed = testing_support::readFileBytes(out),
                                     complained = testing_support::readFileBytes(err);
    run.output.assign(printed.begin(), printed.end());
    run.errors.assign(complained.begin(), complained.end());
    return run;
}

bool writeOneBarSong(const std::filesystem::path& path, int tempo, int division,
                     const std::vector<std::pair<int, int>>& hits)
{
    std::unique_ptr<Document, void (*)(Document*)> document(allocateDocument(), freeDocument);
    if (!document) return false;
    Document& d = *document;
    InitDocument(d);
    d.values.Tempo = uint16_t(tempo);
    d.values.Division = uint16_t(division);
    d.values.BeatsPerMeasure = 4;
    d.session.Channel = 10;
    for (int line = 0; line < LinesPerPattern; ++line) setKitKey(d, line, uint16_t(35 + line));
    for (const auto& [column, key] : hits) setCellAt(d, 0, key - 35, column, 127);
    // The song counts patterns from 1 while setCellAt counts from 0, so this entry names the
    // pattern filled above.
    d.tables.songVector[0] = 1;
    setPatternsInUse(d, 1);
    d.session.NextPatternNumber = 2;
    return !SaveWorkFile(d, path.string());
}

}  // namespace engine_tests
