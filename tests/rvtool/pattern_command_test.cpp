// rvtool pattern: the printed grid and groove, each groove option set in place and read back by
// the next run, unsetting back to a file without groove, and groove the file cannot keep and bad
// values refused with nothing written.
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/work_file_bytes.h"
#include "rvtool/rvtool_fixture.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<uint8_t>;

class PatternCommandTest : public RvtoolTest {
protected:
    // Six steps a pattern (Division 2 x 3 beats); lines named In0 to In24.
    std::string sampleDocument()
    {
        WorkFileBytes file;
        file.division = 2;
        file.beatsPerMeasure = 3;
        file.kit = numberedKit("In", 36);
        file.song = {1, 2};
        file.pattern(0, "Groove", {{0, 0, 100}, {2, 2, 80}, {24, 5, 127}})
            .pattern(1, "Fill", {{1, 3, 64}})
            .pattern(3, "End", {{0, 0, 1}});  // pattern 3 empty, but kept; none after pattern 4
        // The check on the saving run is an EXPECT because gtest's ASSERT macros return without a
        // value, which a function returning a string cannot do.
        const std::string doc = write("doc.rvx", file.bytes());
        // Saved once by rvtool, so that the bytes compared later are the ones our writer makes.
        EXPECT_EQ(run({"song", doc, "--set", "1,2"}).exitCode, 0);
        return doc;
    }

    // Works on the file in place, so a later call sees what an earlier one saved. The arguments
    // are taken by value because the command and path are put in front of them.
    RunResult pattern(const std::string& doc, std::vector<std::string> args)
    {
        args.insert(args.begin(), {"pattern", doc});
        return run(args);
    }

    // Blank lines inside the text are kept as empty strings, but the newline at the very end adds
    // none. The tests' line counts and fixed indices rest on this.
    static std::vector<std::string> linesOf(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(PatternCommandTest, PrintsTheGridAndTheGrooveSetByAnEarlierRun)
{
    const std::string doc = sampleDocument();
    const RunResult plain = pattern(doc, {"--pattern", "1"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::vector<std::string> before = linesOf(plain.out);
    ASSERT_EQ(before.size(), 29u) << plain.out;  // two lines of settings, a gap, the steps, 25 lines
    EXPECT_EQ(before[0], "Pattern 1 \"Groove\": 6 steps, Division 2 x 3 beats");
    EXPECT_EQ(before[1], "Swing 50.0 %, humanize time 0 ms, humanize velocity 0, seed 0");
    EXPECT_EQ(before[3], "Line           1   2 |   3   4 |   5   6");
    EXPECT_EQ(before[4], " 1 In0       100   . |   .   . |   .   .");
    EXPECT_EQ(before[6], " 3 In2         .   . |  80   . |   .   .");
    EXPECT_EQ(before[28], "25 In24        .   . |   .   . |   . 127");

    ASSERT_EQ(pattern(doc, {"--pattern",           "1",     "--swing",     "66.7",    "--humanize-time", "5",
                            "--humanize-velocity", "10",    "--seed",      "42",      "--mute",          "2",
                            "--line-offset",       "3,-5",  "--solo",      "3",       "--probability",   "1,1,50",
                            "--ratchet",           "1,1,3", "--condition", "1,1,2,4", "--ratchet",       "25,6,2"})
                  .exitCode,
              0);
    const RunResult grooved = pattern(doc, {"--pattern", "1"});
    ASSERT_EQ(grooved.exitCode, 0) << grooved.err;
    const std::vector<std::string> after = linesOf(grooved.out);
    // The 29 lines of the plain print, then a blank line, a heading and one line for each of the
    // two cells with groove.
    ASSERT_EQ(after.size(), 33u) << grooved.out;
    EXPECT_EQ(after[1], "Swing 66.7 %, humanize time 5 ms, humanize velocity 10, seed 42");
    EXPECT_EQ(after[4], before[4]);
    EXPECT_EQ(after[5], " 2 In1         .   . |   .   . |   .   .  muted");
    EXPECT_EQ(after[6], " 3 In2         .   . |  80   . |   .   .  offset -5 ms, soloed");
    EXPECT_EQ(after[7], before[7]);
    EXPECT_EQ(after[29], "");
    EXPECT_EQ(after[30], "Cells with groove:");
    EXPECT_EQ(after[31], "  line 1, step 1: probability 50 %, ratchet 3, loop 2 of 4");
    // Values still at their default are left out, so this cell shows its ratchet but no
    // probability or loop.
    EXPECT_EQ(after[32], "  line 25, step 6: ratchet 2");

    // The other pattern keeps none of it, but the seed is the document's.
    const std::vector<std::string> other = linesOf(pattern(doc, {"--pattern", "2"}).out);
    ASSERT_EQ(other.size(), 29u);
    EXPECT_EQ(other[0], "Pattern 2 \"Fill\": 6 steps, Division 2 x 3 beats");
    EXPECT_EQ(other[1], "Swing 50.0 %, humanize time 0 ms, humanize velocity 0, seed 42");
}

TEST_F(PatternCommandTest, EachOptionIsSavedAndShownByInfo)
{
    // A printf format, not finished JSON. Swing goes in as text, and the last two slots take whole
    // JSON arrays.
    const char* settings = R"({"index": 0, "swing": %s, "humanizeTimeMs": %d, "humanizeVelocity": %d,
                               "lines": %s, "cells": %s})";
    const auto patternGroove = [settings](const char* swing, int time, int velocity, const char* lines,
                                          const char* cells) {
        // If the text outgrew the buffer, snprintf would cut it and lose the closing brace, and
        // parsing the expected JSON would fail rather than compare wrongly.
        char text[512];
        std::snprintf(text, sizeof text, settings, swing, time, velocity, lines, cells);
        return std::string(R"({"seed": 0, "patterns": [)") + text + "]}";
    };
    // The options (for pattern 1 unless they name one) and info's "groove" after them.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--swing", "66.7"}, patternGroove("66.7", 0, 0, "[]", "[]")},
        {{"--swing", "66.66"}, patternGroove("66.7", 0, 0, "[]", "[]")},  // one decimal is kept
        {{"--swing", "75"}, patternGroove("75.0", 0, 0, "[]", "[]")},
        {{"--humanize-time", "20"}, patternGroove("50.0", 20, 0, "[]", "[]")},
        {{"--humanize-velocity", "30"}, patternGroove("50.0", 0, 30, "[]", "[]")},
        {{"--line-offset", "25,-20"},
         patternGroove("50.0", 0, 0, R"([{"line": 24, "offsetMs": -20, "muted": false, "soloed": false}])", "[]")},
        {{"--mute", "1", "--mute", "4"},
         patternGroove("50.0", 0, 0,
                       R"([{"line": 0, "offsetMs": 0, "muted": true, "soloed": false},
                                                          {"line": 3, "offsetMs": 0, "muted": true, "soloed": false}])",
                       "[]")},
        {{"--solo", "2"},
         patternGroove("50.0", 0, 0, R"([{"line": 1, "offsetMs": 0, "muted": false, "soloed": true}])", "[]")},
        {{"--probability", "1,6,1"},
         patternGroove("50.0", 0, 0, "[]",
                       R"([{"line": 0, "step": 5, "probability": 1, "ratchet": 1, "condition": [1, 1]}])")},
        {{"--ratchet", "2,1,4"},
         patternGroove("50.0", 0, 0, "[]",
                       R"([{"line": 1, "step": 0, "probability": 100, "ratchet": 4, "condition": [1, 1]}])")},
        {{"--condition", "3,2,8,8"},
         patternGroove("50.0", 0, 0, "[]",
                       R"([{"line": 2, "step": 1, "probability": 100, "ratchet": 1, "condition": [8, 8]}])")},
        {{"--pattern", "3", "--swing", "55.5"},  // an empty pattern before one with notes
         R"({"seed": 0, "patterns": [{"index": 2, "swing": 55.5, "humanizeTimeMs": 0, "humanizeVelocity": 0,
                                      "lines": [], "cells": []}]})"},
        {{"--seed", "4294967295", "--ratchet", "1,1,2"},
         R"({"seed": 4294967295, "patterns": [{"index": 0, "swing": 50.0, "humanizeTimeMs": 0, "humanizeVelocity": 0,
              "lines": [], "cells": [{"line": 0, "step": 0, "probability": 100, "ratchet": 2, "condition": [1, 1]}]}]})"},
    };
    const std::string doc = sampleDocument();
    const Bytes original = readFileBytes(doc);
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // Each case starts again from the untouched bytes, so groove from one case cannot show up
        // in the next.
        const std::string copy = write("copy.rvx", original);
        std::vector<std::string> all = args;
        // Only the first argument is looked at, so a case that names its own pattern has to begin
        // with --pattern.
        if (args[0] != "--pattern") all.insert(all.begin(), {"--pattern", "1"});
        const RunResult set = pattern(copy, all);
        ASSERT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(set.out, "");
        const nlohmann::json doc2 = info(copy);
        // value() gives null when the key is absent, which then fails as a plain mismatch. On a
        // const object, operator[] with a missing key is undefined behaviour.
        EXPECT_EQ(doc2.value("groove", nlohmann::json()), nlohmann::json::parse(expected));
        // Groove is kept beside the notes: whatever was set, the cells, the song and the pattern
        // count must read as before.
        EXPECT_EQ(doc2["patterns"][0]["cells"], nlohmann::json::parse("[[0, 0, 100], [2, 2, 80], [24, 5, 127]]"));
        EXPECT_EQ(doc2["song"], nlohmann::json::parse("[1, 2]"));
        EXPECT_EQ(doc2["patternsInUse"], 4);
    }
}

TEST_F(PatternCommandTest, SettingEverythingBackLeavesAFileWithoutGroove)
{
    const std::string doc = sampleDocument();
    const Bytes original = readFileBytes(doc);
    EXPECT_FALSE(info(doc).contains("groove"));
    ASSERT_EQ(
        pattern(
            doc,
            {"--pattern",     "1",     "--swing",     "60",     "--humanize-time", "3", "--humanize-velocity", "4",
             "--line-offset", "1,7",   "--mute",      "2",      "--solo",          "3", "--probability",       "1,1,70",
             "--ratchet",     "1,1,2", "--condition", "1,1,1,2"})
            .exitCode,
        0);
    // Shows that groove really was stored; without it the comparison at the end would also pass if
    // the first run had saved nothing.
    ASSERT_TRUE(info(doc).contains("groove"));
    // Every setting of the first run goes back to its default: swing 50, probability 100, ratchet
    // 1, condition 1 of 1, and 0 for the rest. An option added above needs its counterpart here,
    // or the files will differ.
    ASSERT_EQ(pattern(doc, {"--pattern",
                            "1",
                            "--swing",
                            "50",
                            "--humanize-time",
                            "0",
                            "--humanize-velocity",
                            "0",
                            "--line-offset",
                            "1,0",
                            "--unmute",
                            "2",
                            "--unsolo",
                            "3",
                            "--probability",
                            "1,1,100",
                            "--ratchet",
                            "1,1,1",
                            "--condition",
                            "1,1,1,1"})
                  .exitCode,
              0);
    EXPECT_FALSE(info(doc).contains("groove"));
    // Stricter than the missing key: no byte of the groove may remain in the file, not even as
    // stored defaults.
    EXPECT_EQ(readFileBytes(doc), original);
}

TEST_F(PatternCommandTest, GrooveTheFileCannotKeepIsRefusedWithNothingWritten)
{
    // The sample's last pattern with notes is number 4, so 5 lies past the end, whereas the empty
    // pattern 3 can keep groove because 4 follows it. These values are in range, hence exit code 1
    // and not 2.
    const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
        {{"--pattern", "5", "--swing", "60"}, "pattern 5 has no notes, nor has any pattern after it"},
        {{"--pattern", "1", "--seed", "7"}, "keeps the seed only beside some groove"},
    };
    const std::string doc = sampleDocument();
    const Bytes original = readFileBytes(doc);
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult result = pattern(doc, args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(doc + ": "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
        EXPECT_EQ(readFileBytes(doc), original);
    }
}

TEST_F(PatternCommandTest, BadValuesAreUsageErrorsThatNameTheRangeAndWriteNothing)
{
    // The limits are tried mostly one step outside. 75.01 is refused although one decimal would
    // make it 75.0, so the range is checked before rounding. "6O" ends in a letter, so a number
    // followed by anything else is no number. The step limit comes from the document, 2 x 3 = 6,
    // and not from a fixed maximum. For --condition, 3,2 breaks the order of A and B, while 9,9
    // keeps it but exceeds B's range.
    const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
        {{"--pattern", "0"}, "--pattern wants N 1 to 100"},
        {{"--pattern", "101"}, "--pattern wants N 1 to 100"},
        {{"--swing", "49.9"}, "--swing wants PCT 50 to 75"},
        {{"--swing", "75.01"}, "--swing wants PCT 50 to 75"},
        {{"--swing", "6O"}, "--swing wants PCT 50 to 75"},
        {{"--humanize-time", "21"}, "--humanize-time wants MS 0 to 20"},
        {{"--humanize-velocity", "31"}, "--humanize-velocity wants V 0 to 30"},
        {{"--humanize-velocity", "-1"}, "--humanize-velocity wants V 0 to 30"},
        {{"--line-offset", "1,21"}, "--line-offset wants LINE,MS: LINE 1 to 25, MS -20 to 20"},
        {{"--line-offset", "0,5"}, "LINE 1 to 25"},
        {{"--line-offset", "1"}, "--line-offset wants LINE,MS"},
        {{"--line-offset", "1,2,3"}, "--line-offset wants LINE,MS"},
        {{"--mute", "26"}, "--mute wants LINE 1 to 25"},
        {{"--unsolo", "0"}, "--unsolo wants LINE 1 to 25"},
        {{"--mute", "3", "--unmute", "3"}, "--mute and --unmute both name line 3"},
        {{"--solo", "4", "--unsolo", "4"}, "--solo and --unsolo both name line 4"},
        {{"--probability", "1,1,0"}, "PCT 1 to 100"},
        {{"--probability", "1,7,50"}, "STEP 1 to 6"},  // beyond Division x BeatsPerMeasure
        {{"--ratchet", "1,0,2"}, "--ratchet wants LINE,STEP,K: LINE 1 to 25, STEP 1 to 6, K 1 to 4"},
        {{"--ratchet", "1,1,5"}, "K 1 to 4"},
        {{"--condition", "1,1,3,2"}, "A at most B"},
        {{"--condition", "1,1,9,9"}, "B 1 to 8"},
        {{"--seed", "4294967296"}, "--seed wants N 0 to 4294967295"},
        {{"--seed", "-1"}, "--seed wants N 0 to 4294967295"},
    };
    const std::string doc = sampleDocument();
    const Bytes original = readFileBytes(doc);
    for (const auto& [args, range] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // A good value beside the bad one is not written either.
        std::vector<std::string> all = {"--ratchet", "1,1,3"};
        // The good ratchet stands before the bad option, so a command that applied options as it
        // read them would be caught by the byte comparison. Where the case is itself about
        // --pattern, no valid one is added, as it would give the option twice.
        if (args[0] != "--pattern") all.insert(all.begin(), {"--pattern", "1"});
        all.insert(all.end(), args.begin(), args.end());
        const RunResult result = pattern(doc, all);
        EXPECT_EQ(result.exitCode, 2);
        // Some expected texts are only a part of the message, so this looks for them anywhere in
        // stderr; the usage text has to come along with the reason.
        EXPECT_NE(result.err.find(range), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("usage: rvtool pattern"), std::string::npos) << result.err;
        EXPECT_EQ(readFileBytes(doc), original);
    }
}

}  // namespace
