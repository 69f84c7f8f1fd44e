// A write that fails names the file (or standard output) and the system's reason, and rvtool
// exits 1: under a file-size limit, which would otherwise end it with SIGXFSZ and no word.
#include <filesystem>

#include "rvtool/rvtool_fixture.h"

namespace {

// /bin/sh counts the limit in blocks of 512 bytes: one block is less than the output, more than
// the message on stderr.
const std::string SmallFileLimit = "ulimit -f 1; ";

TEST_F(RvtoolTest, StandardOutputOverAFileSizeLimitIsAWriteError)
{
    const std::string doc = folder.file("doc.rvx").string();
    ASSERT_EQ(run({"new", doc}).exitCode, 0);
    const RunResult result = shell(SmallFileLimit + rvtoolCommand({"info", doc}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "rvtool: cannot write to standard output: File too large\n");
}

TEST_F(RvtoolTest, RenderOverAFileSizeLimitNamesTheFileAndKeepsTheOldOne)
{
    if (!std::filesystem::is_regular_file("/usr/share/sounds/sf2/TimGM6mb.sf2"))
        GTEST_SKIP() << "no General MIDI SoundFont to render with";
    const std::string doc = folder.file("doc.rvx").string();
    ASSERT_EQ(run({"new", doc}).exitCode, 0);
    ASSERT_EQ(run({"song", doc, "--set", "1,1,1,1"}).exitCode, 0);
    // FluidSynth's OpenMP runtime is not built for ThreadSanitizer, whose reports of it would be
    // taken for the message.
    const std::string gomp = "race:libgomp.so\n";
    const std::string suppressions = write("tsan.supp", std::vector<uint8_t>(gomp.begin(), gomp.end()));
    const std::string sanitizer = "TSAN_OPTIONS=\"${TSAN_OPTIONS:-} suppressions=" + suppressions + "\" ";
    for (const char* name : {"out.flac", "out.wav"}) {
        SCOPED_TRACE(name);
        const std::string out = write(name, {'o', 'l', 'd'});
        const RunResult result = shell(SmallFileLimit + sanitizer + rvtoolCommand({"render", "--quiet", doc, out}));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "rvtool render: cannot write " + out + ": File too large\n");
        EXPECT_EQ(testing_support::readFileBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

}  // namespace
