// rvtool info FILE.rvx: the loaded document as one JSON object on stdout.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "document/document.h"
#include "document/groove_edit.h"
#include "rvtool/command_registry.h"
#include "rvtool/latin1_text.h"
#include "rvtool/loaded_document.h"

namespace {

using rvtool::latin1ToUtf8;

// The groove of the patterns that have any, and the seed; lines and cells only where they
// differ from none. Null for a document without groove.
nlohmann::json grooveJson(const Document& d)
{
    // A nonzero seed alone is enough for an object, then with an empty patterns list.
    if (!documentHasGroove(d) && grooveSeed(d) == 0) return nullptr;
    nlohmann::json patterns = nlohmann::json::array();
    // Goes through all pattern slots, not just those in use, so an index listed here may have no
    // entry in the document's own patterns list.
    for (int pattern = 0; pattern < MaxPatterns; ++pattern) {
        if (!patternHasGroove(d, pattern)) continue;
        nlohmann::json lines = nlohmann::json::array(), cells = nlohmann::json::array();
        for (int line = 0; line < LinesPerPattern; ++line) {
            const int offset = lineOffsetMs(d, pattern, line);
            const bool muted = lineMuted(d, pattern, line), soloed = lineSoloed(d, pattern, line);
            if (offset || muted || soloed)
                lines.push_back({{"line", line}, {"offsetMs", offset}, {"muted", muted}, {"soloed", soloed}});
            // Cells are judged by their groove settings alone; the velocity is not looked at, so a
            // cell without a note can be listed too.
            for (int step = 0; step < StepsPerLine; ++step) {
                const int probability = cellProbability(d, pattern, line, step);
                const int ratchet = cellRatchet(d, pattern, line, step);
                const CellCondition condition = cellCondition(d, pattern, line, step);
                // The values that mean no groove: 100 percent, one hit, every loop. A cell with
                // probability 100 and ratchet 2 is listed, with all its fields. The loop number is
                // not compared, as it selects nothing when the cycle is one loop long.
                if (probability == 100 && ratchet == 1 && condition.everyLoops == 1) continue;
                cells.push_back({{"line", line},
                                 {"step", step},
                                 {"probability", probability},
                                 {"ratchet", ratchet},
                                 {"condition", {condition.loop, condition.everyLoops}}});
            }
        }
        // Swing is held in tenths, so a stored 125 comes out as 12.5; dividing by 10.0 rather than
        // 10 keeps the fraction.
        patterns.push_back({{"index", pattern},
                            {"swing", patternSwing(d, pattern) / 10.0},
                            {"humanizeTimeMs", humanizeTimeMs(d, pattern)},
                            {"humanizeVelocity", humanizeVelocity(d, pattern)},
                            {"lines", std::move(lines)},
                            {"cells", std::move(cells)}});
    }
    return {{"seed", grooveSeed(d)}, {"patterns", std::move(patterns)}};
}

// Builds the part of the output that is there for any document. Names go through latin1ToUtf8
// because the JSON library throws on invalid UTF-8 when it writes the text.
nlohmann::json documentJson(const Document& d, const std::string& signature)
{
    nlohmann::json song = nlohmann::json::array();
    for (int entry = 0; entry < SongLength(d); ++entry) song.push_back(d.tables.songVector[entry]);

    nlohmann::json kit = nlohmann::json::array();
    for (int record = 0; record < KitRecords; ++record)
        kit.push_back({{"name", latin1ToUtf8(instrumentName(d, record))}, {"key", kitKey(d, record)}});

    nlohmann::json patterns = nlohmann::json::array();
    // Stops at the patterns in use. A pattern without notes still gets its entry, with an empty
    // cells list.
    for (int pattern = 0; pattern < patternsInUse(d); ++pattern) {
        nlohmann::json cells = nlohmann::json::array();
        for (int line = 0; line < LinesPerPattern; ++line)
            for (int step = 0; step < StepsPerLine; ++step)
                if (const int velocity = cellAt(d, pattern, line, step)) cells.push_back({line, step, velocity});
        patterns.push_back(
            {{"index", pattern}, {"title", latin1ToUtf8(patternTitle(d, pattern))}, {"cells", std::move(cells)}});
    }

    return {{"signature", signature},
            {"kitName", latin1ToUtf8(fixedText(d.values.KitName, KitNameSize))},
            {"tempo", d.values.Tempo},
            {"division", d.values.Division},
            {"beatsPerMeasure", d.values.BeatsPerMeasure},
            {"song", std::move(song)},
            {"kit", std::move(kit)},
            {"patternsInUse", patternsInUse(d)},
            {"patterns", std::move(patterns)}};
}

int runInfo(const std::string& path)
{
    std::string signature;
    // Accept lets '-' stand for standard input, and the signature comes back through the last
    // argument. A failed open returns before anything is printed on stdout.
    const rvtool::DocumentPointer document = rvtool::openWorkFile("info", path, StreamUse::Accept, &signature);
    if (!document) return rvtool::ExitFailure;
    nlohmann::json json = documentJson(*document, signature);
    // The key is missing altogether when there is no groove, so readers must test for it rather
    // than expect null.
    if (nlohmann::json groove = grooveJson(*document); !groove.is_null()) json["groove"] = std::move(groove);
    std::printf("%s\n", json.dump(2).c_str());
    return rvtool::ExitSuccess;
}

rvtool::CommandRun defineInfo(rvtool::CommandOptions& command)
{
    // Shared with the closure because the parser fills the string after this function returns.
    auto path = std::make_shared<std::string>();
    command.argument("FILE.rvx", *path, "The work file ('-': standard input)");
    return [path] { return runInfo(*path); };
}

const rvtool::Command InfoCommand{"info", "FILE.rvx", "The loaded document as one JSON object on stdout", defineInfo};

}  // namespace

const rvtool::Command& rvtool::infoCommand() { return InfoCommand; }
