/*
 * Builds work files in memory, runs rvtool's info and convert-kit on them, and checks the JSON,
 * the exit codes and the messages that come back. sampleFile() is the shared input, so a change to
 * its notes, song or titles changes expected values in several tests. A successful conversion
 * takes two steps: a KitConversion is saved as a .cnv file, then convert-kit reads it beside the
 * document and writes a third file, which info reads back. Exit code 1 stands for a file that
 * cannot be used, 2 for a wrong number of arguments.
 */
#include <gtest/gtest.h>

#include "drumkit/kit_conversion.h"
#include "fixtures/work_file_bytes.h"
#include "rvtool/rvtool_fixture.h"

using namespace testing_support;

namespace {

// Patterns 2 to 4 are left out and the song has a zero before its last entry, which gives the info
// tests a gap to fill and an end to stop at.
WorkFileBytes sampleFile()
{
    WorkFileBytes file;
    file.kitName = "Caf\xe9.kbr";  // Latin-1
    file.tempo = 133;
    file.division = 4;
    file.beatsPerMeasure = 3;
    file.kit = numberedKit("In", 36);
    file.song = {1, 6, 2, 0, 3};
    // A cell is line, step and velocity, with line and step counted from 0. At 4 x 3 = 12 steps a
    // pattern, step 11 is the last one and step 63 lies far beyond, yet it has to survive reading
    // and conversion. A hex escape swallows every hex digit after it, so \xfc ends where it should
    // only because h is not one.
    file.pattern(0, "Intro", {{0, 0, 100}, {0, 11, 90}, {3, 2, 80}})
        .pattern(1, "B\xfchne", {{24, 63, 127}})
        .pattern(5, "Last", {{2, 7, 64}});
    return file;
}

TEST_F(RvtoolTest, InfoDumpsTheNewerFile)
{
    const nlohmann::json doc = info(write("new.rvx", sampleFile().bytes()));

    EXPECT_EQ(doc["signature"], "20");
    EXPECT_EQ(doc["kitName"], "Caf\u00e9.kbr");
    EXPECT_EQ(doc["tempo"], 133);
    EXPECT_EQ(doc["division"], 4);
    EXPECT_EQ(doc["beatsPerMeasure"], 3);
    // The first zero ends the song: 1, 6, 2, 0, 3 comes back as 1, 6, 2, and the 3 is not
    // reported.
    EXPECT_EQ(doc["song"], nlohmann::json::parse("[1, 6, 2]"));
    ASSERT_EQ(doc["kit"].size(), 26u);
    // numberedKit counts name and key up together, so entry 5 is In5 with key 36 + 5 = 41.
    EXPECT_EQ(doc["kit"][5], nlohmann::json::parse(R"({"name": "In5", "key": 41})"));
    // The count is the highest index in use plus one, 5 + 1 = 6, not the three patterns the sample
    // fills.
    EXPECT_EQ(doc["patternsInUse"], 6);
    ASSERT_EQ(doc["patterns"].size(), 6u);
    EXPECT_EQ(
        doc["patterns"][0],
        nlohmann::json::parse(R"({"index": 0, "title": "Intro", "cells": [[0, 0, 100], [0, 11, 90], [3, 2, 80]]})"));
    EXPECT_EQ(doc["patterns"][1]["title"], "B\u00fchne");
    for (int gap = 2; gap <= 4; ++gap) {
        EXPECT_EQ(doc["patterns"][gap]["index"], gap);
        EXPECT_EQ(doc["patterns"][gap]["title"], "Untitled");
        EXPECT_TRUE(doc["patterns"][gap]["cells"].empty());
    }
    EXPECT_EQ(doc["patterns"][5]["cells"], nlohmann::json::parse("[[2, 7, 64]]"));
}

TEST_F(RvtoolTest, InfoReadsTheOlderFileAndDropsACutLastRecord)
{
    WorkFileBytes file = sampleFile();
    // The rest of the sample stays as it is, so both signatures must give the same kit, names and
    // notes. The two stray bytes may neither fail the read nor disturb pattern 5, the last whole
    // record.
    file.signature = "RV";
    file.raw({7, 1});  // a record cut after two bytes
    const nlohmann::json doc = info(write("old.rvx", file.bytes()));

    EXPECT_EQ(doc["signature"], "RV");
    EXPECT_EQ(doc["kitName"], "Caf\u00e9.kbr");
    EXPECT_EQ(doc["kit"][0]["name"], "In0");
    EXPECT_EQ(doc["patternsInUse"], 6);
    EXPECT_EQ(doc["patterns"][5]["cells"], nlohmann::json::parse("[[2, 7, 64]]"));
}

TEST_F(RvtoolTest, InfoRefusesWhatIsNotAWorkFile)
{
    struct Case {
        std::string path;
        std::string text;
    };
    // The first file exists but starts with a MIDI header; the second path is never written. One
    // fails on its content, the other on opening.
    for (const Case& c :
         {Case{write("song.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6}), "Not a valid Tarvenoli Professional file!"},
          Case{folder.file("absent.rvx").string(), "FILE NOT FOUND!"}}) {
        SCOPED_TRACE(c.path);
        const RunResult result = run({"info", c.path});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(RvtoolTest, UsageErrorsExitWith2)
{
    const std::string rvx = write("new.rvx", sampleFile().bytes());
    // Too few and too many paths for each command. The argument counts 1, 3, 2 and 5 all differ,
    // so the traced number alone tells which case failed.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info"}, {"info", rvx, rvx}, {"convert-kit", rvx}, {"convert-kit", rvx, rvx, rvx, rvx}}) {
        SCOPED_TRACE(args.size());
        const RunResult result = run(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("usage: rvtool " + args[0]), std::string::npos) << result.err;
    }
}

TEST_F(RvtoolTest, ConvertKitMovesTheNotesAndSavesTheDestinationKit)
{
    const std::string rvx = write("doc.rvx", sampleFile().bytes());
    KitConversion conversion;
    SetIdentityMap(conversion);
    // Swaps, since the higher of two source lines mapped to one destination line wins.
    conversion.ConversionMap[0] = 9;
    conversion.ConversionMap[9] = 0;
    conversion.ConversionMap[24] = 1;
    conversion.ConversionMap[1] = 24;
    conversion.DestinationKit = numberedKit("Out", 50);
    setFixedText(conversion.destinationKitName, DestinationKitNameSize, "target.kbr");
    const auto map = conversionFileBytes(conversion);
    const std::string cnv = write("map.cnv", {map.begin(), map.end()});
    const std::string out = folder.file("out.rvx").string();

    const RunResult result = run({"convert-kit", rvx, cnv, out});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const nlohmann::json doc = info(out);
    EXPECT_EQ(doc["signature"], "20");
    EXPECT_EQ(doc["kitName"], "target.kbr");
    EXPECT_EQ(doc["kit"][9], nlohmann::json::parse(R"({"name": "Out9", "key": 59})"));
    EXPECT_EQ(doc["patterns"][0]["cells"], nlohmann::json::parse("[[3, 2, 80], [9, 0, 100], [9, 11, 90]]"));
    EXPECT_EQ(doc["patterns"][1]["cells"], nlohmann::json::parse("[[1, 63, 127]]"));
    EXPECT_EQ(doc["patterns"][1]["title"], "B\u00fchne");
    EXPECT_EQ(doc["song"], nlohmann::json::parse("[1, 6, 2]"));
}

TEST_F(RvtoolTest, ConvertKitKeepsTheNotesAnEmptyLineIsMappedOver)
{
    // Kick -> Kick 2: line 0 holds notes, line 5 none; both go to line 0.
    const std::string rvx = write("doc.rvx", sampleFile().bytes());
    KitConversion conversion;
    SetIdentityMap(conversion);
    conversion.ConversionMap[5] = 0;
    conversion.DestinationKit = numberedKit("Out", 50);
    setFixedText(conversion.destinationKitName, DestinationKitNameSize, "target.kbr");
    const auto map = conversionFileBytes(conversion);
    const std::string out = folder.file("out.rvx").string();

    const RunResult result = run({"convert-kit", rvx, write("map.cnv", {map.begin(), map.end()}), out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(info(out)["patterns"][0]["cells"], nlohmann::json::parse("[[0, 0, 100], [0, 11, 90], [3, 2, 80]]"));
}

TEST_F(RvtoolTest, ConvertKitRefusesAMapNamingNoLine)
{
    const std::string rvx = write("doc.rvx", sampleFile().bytes());
    KitConversion conversion;
    SetIdentityMap(conversion);
    // Lines run from 0 to 24, so 40 is no destination at all.
    conversion.ConversionMap[3] = 40;
    const auto map = conversionFileBytes(conversion);
    const std::string out = folder.file("out.rvx").string();

    const std::string bad = write("bad.cnv", {map.begin(), map.end()});
    const RunResult result = run({"convert-kit", rvx, bad, out});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(std::string(RefusedConversionText) + " (" + bad + ": The map sends a line to none"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(RvtoolTest, ConvertKitReportsAFileItCannotRead)
{
    const std::string rvx = write("doc.rvx", sampleFile().bytes());
    const RunResult result =
        run({"convert-kit", rvx, folder.file("absent.cnv").string(), folder.file("out.rvx").string()});
    // The command line itself is well formed, so a missing map gives 1 and not the usage code 2.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("FILE NOT FOUND!"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.rvx")));
}

}  // namespace
