// rvtool's command line: help and version, the one number syntax, "-" for the standard streams,
// write errors on stdout, and a song built from a MIDI file with no document to start from.
#include <gtest/gtest.h>

#include "drumkit/kit_file.h"
#include "fixtures/work_file_bytes.h"
#include "rvtool/rvtool_fixture.h"
#include "tarvenoli_version.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A format 0 file at 96 ticks a quarter: {tick, key} note-ons on channel 10, 4/4 measures of 384.
Bytes midiFileOf(const std::vector<std::pair<uint32_t, uint8_t>>& notes)
{
    Bytes track;
    uint32_t now = 0;
    for (const auto& [tick, key] : notes) {
        // Notes must come in rising tick order, or this unsigned subtraction wraps.
        const uint32_t delta = tick - now;
        now = tick;
        // The delta is written as a two-byte variable-length number, seven bits to a byte, with
        // the top bit marking that another follows. 480 becomes 0x83 0x60 (3 * 128 + 96), and 0
        // becomes 0x80 0x00, which is still valid. Two bytes hold at most 16383 ticks between
        // notes.
        track.insert(track.end(), {uint8_t(0x80 | (delta >> 7)), uint8_t(delta & 0x7F), 0x99, key, 100});
    }
    // The end-of-track event that a MIDI track must close with; it counts towards the track
    // length.
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0};
    // The length is big-endian and its upper two bytes are already zero in the header above, so a
    // track may hold up to 65535 bytes. Two notes give 2 * 5 + 4 = 14.
    file.push_back(uint8_t(track.size() >> 8));
    file.push_back(uint8_t(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

class CommandLineTest : public RvtoolTest {
protected:
    std::string kitFile()
    {
        const auto bytes = kitFileBytes(testing_support::numberedKit("In", 36));  // line L plays key 36 + L
        return write("numbered.kbr", Bytes(bytes.begin(), bytes.end()));
    }
    std::string path(const std::string& name) { return folder.file(name).string(); }
};

TEST_F(CommandLineTest, HelpAndVersionGoToStdoutAndSucceed)
{
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "rvtool " TARVENOLI_VERSION "\n");
    const RunResult overview = run({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_NE(overview.out.find("rvtool song DOC.rvx"), std::string::npos) << overview.out;
    for (const char* command :
         {"info", "export", "import", "convert-kit", "new", "pattern", "song", "devices", "play", "render"}) {
        SCOPED_TRACE(command);
        const RunResult help = run({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_NE(help.out.find(std::string("rvtool ") + command), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        // Also among the command's arguments, before they are checked.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{command, "--version"},
              std::vector<std::string>{command, "absent.rvx", "--version"}}) {
            // No document is created here, so success with absent.rvx shows that the version is
            // answered without opening it.
            const RunResult commandVersion = run(arguments);
            EXPECT_EQ(commandVersion.exitCode, 0) << commandVersion.err;
            EXPECT_EQ(commandVersion.out, version.out);
            EXPECT_EQ(commandVersion.err, "");
        }
    }
    EXPECT_NE(run({"song", "--help"}).out.find("--set 1,2,1,2"), std::string::npos);
    EXPECT_NE(run({"pattern", "--help"}).out.find("--ratchet LINE,STEP,K"), std::string::npos);
}

TEST_F(CommandLineTest, NumbersAreDecimalOnly)
{
    const std::string doc = path("doc.rvx");
    ASSERT_EQ(run({"new", doc}).exitCode, 0);
    ASSERT_EQ(run({"song", doc, "--set", "1"}).exitCode, 0);
    // The document, the song and the other arguments are valid, so the timebase alone causes the
    // refusal. The export at the end of the test succeeds with 96.
    for (const char* bad : {"0x60", "+96", " 96", "96 ", "96x", "", "9.6e1", "-96"}) {
        SCOPED_TRACE(bad);
        const RunResult result = run({"export", "--format", "0", "--timebase", bad, doc, path("out.mid")});
        // Exit code 2 stands for a command line that cannot be used; the tests below expect 1 when
        // a file or stream fails.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("usage: rvtool export"), std::string::npos) << result.err;
    }
    EXPECT_EQ(run({"new", path("x.rvx"), "--tempo", "0x10"}).exitCode, 2);
    // The second entry is the bad one, so each number in the list has to be checked, not just the
    // first.
    EXPECT_EQ(run({"song", doc, "--set", "1,0x2"}).exitCode, 2);
    EXPECT_EQ(run({"play", doc, "--seconds", "0x1"}).exitCode, 2);
    // Also shows that an option's value may be joined to it with '='.
    EXPECT_EQ(run({"export", "--format=0", "--timebase=96", doc, path("out.mid")}).exitCode, 0);
}

TEST_F(CommandLineTest, DoubleDashEndsTheOptions)
{
    const std::string doc = path("-dash.rvx");
    // The cd lets the bare name "-dash.rvx" be the argument. A full path starts with '/' and would
    // not look like an option.
    ASSERT_EQ(
        shell("cd " + quoted(folder.path().string()) + " && " + rvtoolCommand({"new", "--", "-dash.rvx"})).exitCode, 0);
    EXPECT_EQ(run({"info", "--", doc}).exitCode, 0);
}

TEST_F(CommandLineTest, DashIsStandardInputAndOutput)
{
    const std::string doc = path("doc.rvx");
    ASSERT_EQ(run({"new", doc, "--kit", kitFile()}).exitCode, 0);
    // The document is given twice, as the one to read and the one to write, so the import changes
    // it in place.
    ASSERT_EQ(
        run({"import", "--from", "1", "--to", "1", "--channel", "10", write("in.mid", midiFileOf({{0, 38}})), doc, doc})
            .exitCode,
        0);
    ASSERT_EQ(run({"song", doc, "--set", "1"}).exitCode, 0);

    // export - | import - gives the notes back; info - reads the work file from stdin.
    const RunResult piped =
        shell(rvtoolCommand({"export", "--format", "1", doc, "-"}) + " | " +
              rvtoolCommand({"import", "--from", "1", "--to", "1", "--channel", "10", "-", doc, path("back.rvx")}) +
              " && " + rvtoolCommand({"info", "-"}) + " <" + quoted(path("back.rvx")));
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    const nlohmann::json back = nlohmann::json::parse(piped.out);
    EXPECT_EQ(back["patterns"][0]["cells"], nlohmann::json::parse("[[2, 0, 100]]"));

    // A pipeline returns the status of its last command, so the exit code checked is rvtool's, not
    // echo's.
    const RunResult garbage = shell("echo nonsense | " + rvtoolCommand({"info", "-"}));
    EXPECT_EQ(garbage.exitCode, 1);
    EXPECT_NE(garbage.err.find("Not a valid Tarvenoli Professional file!"), std::string::npos) << garbage.err;
}

TEST_F(CommandLineTest, AWriteErrorOnStdoutFails)
{
    const std::string doc = path("doc.rvx");
    ASSERT_EQ(run({"new", doc}).exitCode, 0);
    ASSERT_EQ(run({"song", doc, "--set", "1"}).exitCode, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", doc}, {"export", "--format", "0", doc, "-"}}) {
        SCOPED_TRACE(args[0]);
        // Writes to /dev/full fail with "no space left on device". Buffered output may meet that
        // error only when it is flushed, so a command has to check stdout at its end too.
        const RunResult full = shell(rvtoolCommand(args) + " >/dev/full");
        EXPECT_EQ(full.exitCode, 1);
        EXPECT_NE(full.err, "");
    }
}

TEST_F(CommandLineTest, NewImportSongAndExportBuildASongFromAMidiFile)
{
    const std::string doc = path("song.rvx");
    ASSERT_EQ(run({"new", doc, "--kit", kitFile(), "--tempo", "90", "--division", "4", "--beats", "4"}).exitCode, 0);
    // Measure 1: key 36 (line 0) on the first beat; measure 2: key 38 (line 2) on the second.
    const std::string in = write("in.mid", midiFileOf({{0, 36}, {384 + 96, 38}}));
    ASSERT_EQ(run({"import", "--from", "1", "--to", "2", "--channel", "10", in, doc, doc}).exitCode, 0);
    ASSERT_EQ(run({"song", doc, "--set", "1,2,1,2"}).exitCode, 0);
    EXPECT_EQ(run({"song", doc}).out, "1,2,1,2\n");
    const std::string out = path("song.mid");
    ASSERT_EQ(run({"export", "--format", "0", doc, out}).exitCode, 0);

    // The exported song imported afresh: four measures, the first two again in the last two.
    const std::string again = path("again.rvx");
    // The same kit is needed again, since it is what turns keys back into lines: 36 into 0 and 38
    // into 2.
    ASSERT_EQ(run({"new", again, "--kit", kitFile()}).exitCode, 0);
    ASSERT_EQ(run({"import", "--from", "1", "--to", "4", "--channel", "10", out, again, again}).exitCode, 0);
    const nlohmann::json doc4 = info(again);
    ASSERT_EQ(doc4["patterns"].size(), 4u);
    EXPECT_EQ(doc4["patterns"][0]["cells"], nlohmann::json::parse("[[0, 0, 100]]"));
    // The second beat falls on step 16.
    EXPECT_EQ(doc4["patterns"][1]["cells"], nlohmann::json::parse("[[2, 16, 100]]"));
    // Repeated measures come back as patterns of their own with equal cells; they are not folded
    // into the first two.
    EXPECT_EQ(doc4["patterns"][2]["cells"], doc4["patterns"][0]["cells"]);
    EXPECT_EQ(doc4["patterns"][3]["cells"], doc4["patterns"][1]["cells"]);
    const nlohmann::json first = info(doc);
    EXPECT_EQ(first["tempo"], 90);
    EXPECT_EQ(first["song"], nlohmann::json::parse("[1, 2, 1, 2]"));
}

TEST_F(CommandLineTest, NewAndSongRefuseWhatTheyCannotUse)
{
    const std::string doc = path("doc.rvx");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"new", doc, "--tempo", "7"}, {"new", doc, "--division", "9"}, {"new", doc, "--beats", "5"}, {"new"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run(args).exitCode, 2);
    }
    // A refused command must not leave a document behind, and neither may the missing kit below.
    EXPECT_FALSE(std::filesystem::exists(doc));
    EXPECT_EQ(run({"new", doc, "--kit", path("absent.kbr")}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(doc));

    // The document has to exist now, so that the refusals that follow are due to the list.
    ASSERT_EQ(run({"new", doc}).exitCode, 0);
    // Entries count from 1, so 0 is refused, and 101 is too high. The rest have a missing entry
    // beside a comma or one that is no number.
    for (const char* bad : {"0", "101", "1,", ",1", "1,,2", "a"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run({"song", doc, "--set", bad}).exitCode, 2);
    }
    // The list is valid here, so the missing document gives 1 rather than 2.
    EXPECT_EQ(run({"song", path("absent.rvx"), "--set", "1"}).exitCode, 1);
    // The song is still empty, which shows that none of the refused lists was stored even in part.
    EXPECT_EQ(run({"song", doc}).out, "\n");
}

}  // namespace
