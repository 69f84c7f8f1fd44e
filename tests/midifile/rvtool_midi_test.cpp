// rvtool export and import as a script uses them: exit codes, files made or not, a round trip.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>

#include "document/work_file.h"
#include "midifile/midi_test_support.h"
#include "support/test_support.h"

namespace {

using namespace midi_test;

// Runs the built command-line tool in a shell and judges it from outside, by its exit code and the
// files it leaves. The fixture saves a small three-measure song to a temporary folder before each
// test; the tests then pass paths in that folder to the tool and load its result with the document
// code. A run that did not exit normally counts as -1, so a crash cannot pass for one of the
// tool's own error codes.
int rvtool(const std::string& arguments)
{
    const std::string command = std::string(VAMELKO_BINARY_DIR) + "/bin/rvtool " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RvtoolMidiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(VAMELKO_BINARY_DIR) + "/bin/rvtool"))
            GTEST_SKIP() << "rvtool is not built";
        // With 16 steps to a beat, the cells below can use steps as far as 63, the last of a
        // four-beat measure.
        d->values.Division = 16;
        setCellAt(*d, 0, 0, 0, 100);
        setCellAt(*d, 0, 4, 17, 64);
        setCellAt(*d, 1, 24, 63, 1);
        setPatternsInUse(*d, 2);
        // The song plays pattern 1, then 2, then 1 again, so the import has a repeated measure to
        // deal with.
        d->tables.songVector[0] = 1;
        d->tables.songVector[1] = 2;
        d->tables.songVector[2] = 1;
        ASSERT_EQ(SaveWorkFile(*d, path("song.rvx")).code, NoWarning);
    }
    std::string path(const std::string& name) const { return folder.file(name).string(); }
    DocumentPtr d = makeDocument();
    testing_support::TemporaryFolder folder;
};

TEST_F(RvtoolMidiTest, ExportThenImportGivesTheSongsMeasures)
{
    for (const char* format : {"0", "1"}) {
        SCOPED_TRACE(format);
        const std::string mid = path(std::string("song") + format + ".mid");
        ASSERT_EQ(rvtool(std::string("export --format ") + format + " --timebase 96 " + path("song.rvx") + " " + mid),
                  0);
        // The range asks for five measures where the song has three, which puts the handling of
        // the unused rest to the test.
        ASSERT_EQ(
            rvtool("import --from 1 --to 5 --channel 10 " + mid + " " + path("song.rvx") + " " + path("back.rvx")), 0);
        DocumentPtr back = makeDocument();
        ASSERT_EQ(LoadWorkFile(*back, path("back.rvx")).code, NoWarning);
        EXPECT_EQ(patternsInUse(*back), 3);  // three measures, the two reserved beyond them purged
        // The import gives each measure a pattern of its own, so the repeat is not folded back:
        // patterns 0 and 2 must both equal the original pattern 0, and pattern 1 the original
        // pattern 1.
        for (int measure = 0; measure < 3; ++measure)
            for (int line = 0; line < LinesPerPattern; ++line)
                for (int step = 0; step < StepsPerLine; ++step)
                    EXPECT_EQ(cellAt(*back, measure, line, step), cellAt(*d, measure == 1 ? 1 : 0, line, step));
    }
}

TEST_F(RvtoolMidiTest, RefusalsAndUsageErrors)
{
    // Code 2 stands for arguments the tool refuses, code 1 for a run that fails with proper
    // arguments.
    EXPECT_EQ(rvtool("export --format 2 " + path("song.rvx") + " " + path("x.mid")), 2);
    EXPECT_EQ(rvtool("export --format 0 --timebase 100 " + path("song.rvx") + " " + path("x.mid")), 2);
    EXPECT_EQ(rvtool("export --format 0 --channel 17 " + path("song.rvx") + " " + path("x.mid")), 2);
    EXPECT_EQ(rvtool("import --from 1 --to 2 " + path("x.mid") + " " + path("song.rvx") + " " + path("x.rvx")), 2);
    // None of the three files exists, yet the code is 2 and not 1: the arguments are judged before
    // a missing file is reported.
    EXPECT_EQ(rvtool("import --from 1 --to 2 --channel 10 --map 40=25 a b c"), 2);
    EXPECT_EQ(rvtool("import --from 1 --to 2 --channel 10 " + path("absent.mid") + " " + path("song.rvx") + " " +
                     path("x.rvx")),
              1);
    // Checked after all the refused runs, since any one of them could have left an output file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(path("x.mid")));
    EXPECT_FALSE(std::filesystem::exists(path("x.rvx")));

    // A 0 in the first entry makes the song empty, although the entries after it are still set.
    d->tables.songVector[0] = 0;
    ASSERT_EQ(SaveWorkFile(*d, path("empty.rvx")).code, NoWarning);
    EXPECT_EQ(rvtool("export --format 1 " + path("empty.rvx") + " " + path("x.mid")), 1);
    EXPECT_FALSE(std::filesystem::exists(path("x.mid")));
}

}  // namespace
