// rvtool info FILE.rvx: the loaded document as one JSON object on stdout.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "document/document.h"
#include "rvtool/command_registry.h"
#include "rvtool/loaded_document.h"

namespace {

// Texts in the files are single-byte Latin-1; JSON wants UTF-8.
std::string latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const unsigned char c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

nlohmann::json documentJson(const Document& d, const std::string& signature)
{
    nlohmann::json song = nlohmann::json::array();
    for (int entry = 0; entry < SongLength(d); ++entry) song.push_back(d.tables.songVector[entry]);

    nlohmann::json kit = nlohmann::json::array();
    for (int record = 0; record < KitRecords; ++record)
        kit.push_back({{"name", latin1ToUtf8(instrumentName(d, record))}, {"key", kitKey(d, record)}});

    nlohmann::json patterns = nlohmann::json::array();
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
    const rvtool::DocumentPointer document = rvtool::openWorkFile("info", path, StreamUse::Accept, &signature);
    if (!document) return rvtool::ExitFailure;
    std::printf("%s\n", documentJson(*document, signature).dump(2).c_str());
    return rvtool::ExitSuccess;
}

rvtool::CommandRun defineInfo(rvtool::CommandOptions& command)
{
    auto path = std::make_shared<std::string>();
    command.argument("FILE.rvx", *path, "The work file ('-': standard input)");
    return [path] { return runInfo(*path); };
}

const rvtool::Command InfoCommand{"info", "FILE.rvx", "The loaded document as one JSON object on stdout", defineInfo};

}  // namespace

const rvtool::Command& rvtool::infoCommand() { return InfoCommand; }
