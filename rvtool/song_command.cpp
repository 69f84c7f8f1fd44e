// rvtool song DOC.rvx [--set LIST]: prints the song of a work file as a comma-separated list of
// pattern numbers, or replaces it with LIST and saves the file.
#include <cstdio>
#include <memory>
#include <optional>

#include "document/document.h"
#include "document/song_operations.h"
#include "document/work_file.h"
#include "rvtool/command_registry.h"
#include "rvtool/decimal_number.h"
#include "rvtool/loaded_document.h"

namespace {

rvtool::CommandRun defineSong(rvtool::CommandOptions& command);

const rvtool::Command SongCommand{"song", "DOC.rvx [--set P1,P2,...]",
                                  "Prints the song of a work file, or sets it and saves the file", defineSong};
// Without a value in `set` the song is printed; an empty string in it empties the song.
struct SongOptions {
    std::string work;
    std::optional<std::string> set;
};

// "1,2,1,2": pattern numbers 1 to 100, one a measure, at most 300; "" is an empty song.
std::optional<std::vector<int>> parseSong(std::string_view text)
{
    // An empty text skips the loop and gives an empty list, which is a valid song and not the
    // nullopt of a bad one.
    std::vector<int> patterns;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        int pattern = 0;
        // Without a comma left, substr takes all the rest, so the last number needs no case of its
        // own.
        if (!rvtool::parseDecimal(text.substr(0, comma), pattern) || pattern < 1 || pattern > MaxPatterns)
            return std::nullopt;
        patterns.push_back(pattern);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        // Without this, "1,2," would end the loop as if it were "1,2".
        if (text.empty())  // a trailing comma
            return std::nullopt;
    }
    if (patterns.size() > size_t(SongEntries)) return std::nullopt;
    return patterns;
}

int printSong(const Document& d)
{
    // The comma goes before each entry but the first, giving the form parseSong reads, such as
    // "1,2,1,2". An empty song prints an empty line.
    for (int entry = 0; entry < SongLength(d); ++entry)
        std::printf("%s%d", entry ? "," : "", d.tables.songVector[entry]);
    std::printf("\n");
    return rvtool::ExitSuccess;
}

int runSong(const SongOptions& options)
{
    // The list is parsed before the file is opened, so a bad one is refused with the work file
    // unread.
    std::optional<std::vector<int>> patterns;
    if (options.set) {
        patterns = parseSong(*options.set);
        if (!patterns)
            return rvtool::usageError(SongCommand,
                                      "--set wants pattern numbers 1 to 100 separated by commas, at most 300");
    }
    const rvtool::DocumentPointer document = rvtool::openWorkFile("song", options.work);
    if (!document) return rvtool::ExitFailure;
    Document& d = *document;
    // Printing returns here and never saves.
    if (!patterns) return printSong(d);
    while (lastMeasure(d) >= 0) songDeleteMeasure(d, lastMeasure(d));
    // The loop above has deleted measures from the end until none was left, so these form the
    // whole song, in the order of the list. parseSong has already kept their number and values
    // within the limits.
    for (const int pattern : *patterns) songAddMeasure(d, pattern);
    // The only write to the file, made once the new song is complete.
    return rvtool::saveWorkFile(d, options.work);
}

rvtool::CommandRun defineSong(rvtool::CommandOptions& command)
{
    // Shared, so that the values outlive this function for the bindings and the runner.
    auto options = std::make_shared<SongOptions>();
    command.argument("DOC.rvx", options->work, "The work file; --set saves it in place");
    // Goes through a setter so that "--set=" stores an empty string, which differs from no option
    // at all.
    command.text("--set", [options](const std::string& list) { options->set = list; },
            "The song as pattern numbers, one a measure, e.g. --set 1,2,1,2 plays "
            "pattern 1, 2, 1 and 2; --set= empties the song")
        .typeName("P1,P2,...");
    return [options] { return runSong(*options); };
}

}  // namespace

const rvtool::Command& rvtool::songCommand() { return SongCommand; }
