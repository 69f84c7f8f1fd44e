// rvtool pattern DOC.rvx --pattern N [groove options]: prints a pattern's cells and groove, or
// sets its groove through the document's groove edits and saves the file.
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "document/document.h"
#include "document/groove_edit.h"
#include "document/work_file.h"
#include "rvtool/command_registry.h"
#include "rvtool/decimal_number.h"
#include "rvtool/loaded_document.h"
#include "rvtool/pattern_listing.h"

namespace {

// Declared ahead because PatternCommand holds its address and runPattern in turn needs
// PatternCommand for its usage errors.
rvtool::CommandRun definePattern(rvtool::CommandOptions& command);

const rvtool::Command PatternCommand{
    "pattern",
    "DOC.rvx --pattern N [--swing PCT] [--humanize-time MS] [--humanize-velocity V] [--line-offset LINE,MS]... "
    "[--mute LINE]... [--unmute LINE]... [--solo LINE]... [--unsolo LINE]... [--probability LINE,STEP,PCT]... "
    "[--ratchet LINE,STEP,K]... [--condition LINE,STEP,A,B]... [--seed N]",
    "Prints a pattern's cells and groove, or sets its groove and saves the file", definePattern};

struct PatternOptions {
    std::string work;
    int pattern = 0;
    // Kept as text, since the values are checked only after the file is loaded; an empty optional
    // means the option was not given, which differs from a given 0.
    std::optional<std::string> swing, humanizeTime, humanizeVelocity, seed;
    std::vector<std::string> lineOffsets, mutes, unmutes, solos, unsolos, probabilities, ratchets, conditions;
};

// One number of an option's value and the range it must lie in.
struct Field {
    const char* name;
    int low;
    int high;
};

// "--ratchet wants LINE,STEP,K: LINE 1 to 25, STEP 1 to 16, K 1 to 4".
std::string fieldsProblem(const std::string& option, std::span<const Field> fields)
{
    std::string names, ranges;
    for (const Field& field : fields) {
        names += (names.empty() ? "" : ",") + std::string(field.name);
        ranges += (ranges.empty() ? "" : ", ") + std::string(field.name) + " " + std::to_string(field.low) + " to " +
                  std::to_string(field.high);
    }
    return option + " wants " + (fields.size() == 1 ? ranges : names + ": " + ranges);
}

// "A,B,C": one decimal number for each field, each in its range.
std::optional<std::vector<int>> readFields(std::string_view text, std::span<const Field> fields)
{
    std::vector<int> values;
    for (const Field& field : fields) {
        // Every field but the last must end at a comma. For "3,5,40" the passes read "3", "5" and
        // then all that remains, "40"; "3,5" fails on the second pass for want of a comma. A
        // surplus part, as in "3,5,40,1", stays in the last field's text and goes to parseDecimal
        // as "40,1".
        const size_t comma = values.size() + 1 < fields.size() ? text.find(',') : std::string_view::npos;
        if (values.size() + 1 < fields.size() && comma == std::string_view::npos) return std::nullopt;
        int value = 0;
        if (!rvtool::parseDecimal(text.substr(0, comma), value) || value < field.low || value > field.high)
            return std::nullopt;
        values.push_back(value);
        // The last field has no comma, and npos + 1 would wrap to 0 and remove nothing, so that
        // case drops the whole rest.
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return values;
}

// The edits the options ask for, checked, with lines and steps counted from 0.
struct LineSetting {
    int line;
    // Milliseconds for a line offset, 1 or 0 for mute and solo.
    int value;
};
struct CellSetting {
    int line;
    int step;
    int value;
};
struct ConditionSetting {
    int line;
    int step;
    CellCondition condition;
};
struct GrooveChanges {
    // An empty optional or list leaves that part of the groove as it is. checkedChanges fills the
    // whole struct before applyChanges makes its first edit.
    std::optional<int> swing;  // tenths of a percent
    std::optional<int> humanizeTime, humanizeVelocity;
    std::optional<uint32_t> seed;
    std::vector<LineSetting> lineOffsets, muted, soloed;  // value 1: on, 0: off
    std::vector<CellSetting> probabilities, ratchets;
    std::vector<ConditionSetting> conditions;
};

using CheckedChanges = std::variant<GrooveChanges, std::string>;  // or the problem

// An option's value: its fields and, where the fields bind each other, the rule they keep.
struct OptionValue {
    const char* option;
    // A view, not a copy: the array of fields must live as long as this value is used.
    std::span<const Field> fields;
    const char* rule = nullptr;  // "A at most B"
};

std::string valueProblem(const OptionValue& value)
{
    return fieldsProblem(value.option, value.fields) + (value.rule ? std::string(", ") + value.rule : "");
}

// Reads each text of an option; `take` refuses values that break the rule. False after the
// problem, which names the fields' ranges.
bool readEach(const OptionValue& value, const std::vector<std::string>& texts, std::string& problem,
              const std::function<bool(const std::vector<int>&)>& take)
{
    for (const std::string& text : texts) {
        const auto values = readFields(text, value.fields);
        // `take` sees only complete sets of numbers that are each in range, so it may index them
        // without a check. The first bad text ends the reading, and what was taken before it stays
        // in the caller's lists, which checkedChanges then drops.
        if (!values || !take(*values)) {
            problem = valueProblem(value);
            return false;
        }
    }
    return true;
}

// On and off of one line flag; a line named by both is a problem.
bool readLineFlags(const char* on, const char* off, const std::vector<std::string>& onTexts,
                   const std::vector<std::string>& offTexts, std::string& problem, std::vector<LineSetting>& settings)
{
    const Field line[] = {{"LINE", 1, LinesPerPattern}};
    // Makes a `take` for one of the two options: add(1) records a line as on, add(0) as off. Both
    // write to the same list, so the check below can compare them.
    const auto add = [&settings](int value) {
        return [&settings, value](const std::vector<int>& v) {
            settings.push_back({v[0] - 1, value});
            return true;
        };
    };
    if (!readEach({on, line}, onTexts, problem, add(1)) || !readEach({off, line}, offTexts, problem, add(0)))
        return false;
    for (const LineSetting& a : settings)
        for (const LineSetting& b : settings)
            if (a.line == b.line && a.value != b.value) {
                problem = std::string(on) + " and " + off + " both name line " + std::to_string(a.line + 1);
                return false;
            }
    return true;
}

// Every value of the options, for a pattern of `steps` steps.
CheckedChanges checkedChanges(const PatternOptions& options, int steps)
{
    GrooveChanges changes;
    std::string problem;
    if (options.swing) {
        double percent = 0;
        // The engine's limits are in tenths of a percent, hence the division. The range is tested
        // before rounding, so 49.99 is refused although it would round to 50.0.
        if (!rvtool::parseDecimal(*options.swing, percent) || percent < engine::StraightSwing / 10.0 ||
            percent > engine::MaxSwing / 10.0)
            return std::string("--swing wants PCT 50 to 75, e.g. 66.7 (one decimal is kept)");
        // Rounded, not cut: 66.67 becomes 666.7 and is kept as 667. Cutting could also lose a
        // tenth when a decimal has no exact binary form.
        changes.swing = int(std::lround(percent * 10));
    }
    // Passes an option that takes one number through readEach as a list of one, so its range check
    // and message match those of the repeatable options. An option not given succeeds and leaves
    // `value` empty.
    const auto single = [&problem](const char* option, const std::optional<std::string>& text, Field field,
                                   std::optional<int>& value) {
        if (!text) return true;
        const Field fields[] = {field};
        return readEach({option, fields}, {*text}, problem, [&value](const std::vector<int>& v) {
            value = v[0];
            return true;
        });
    };
    if (!single("--humanize-time", options.humanizeTime, {"MS", 0, engine::MaxHumanizeTimeMs}, changes.humanizeTime) ||
        !single("--humanize-velocity", options.humanizeVelocity, {"V", 0, engine::MaxHumanizeVelocity},
                changes.humanizeVelocity))
        return problem;
    // Read apart from the fields, because a Field's int range cannot hold the upper half of the
    // seeds.
    if (options.seed) {
        uint32_t seed = 0;
        if (!rvtool::parseDecimal(*options.seed, seed)) return std::string("--seed wants N 0 to 4294967295");
        changes.seed = seed;
    }

    // STEP ends at the pattern's own length: with Division 4 and 4 beats that is 16, and step 17
    // is a problem.
    const Field line{"LINE", 1, LinesPerPattern}, step{"STEP", 1, steps};
    const Field offset[] = {line, {"MS", -engine::MaxLineOffsetMs, engine::MaxLineOffsetMs}};
    const Field probability[] = {line, step, {"PCT", 1, 100}};
    const Field ratchet[] = {line, step, {"K", 1, engine::MaxRatchet}};
    const Field condition[] = {line, step, {"A", 1, engine::MaxConditionLoops}, {"B", 1, engine::MaxConditionLoops}};
    // Makes a `take` that stores LINE,STEP,VALUE with line and step counted from 0: "3,5,40"
    // becomes {2, 4, 40}.
    const auto cellInto = [](std::vector<CellSetting>& settings) {
        return [&settings](const std::vector<int>& v) {
            settings.push_back({v[0] - 1, v[1] - 1, v[2]});
            return true;
        };
    };
    // The && chain stops at the first option that fails, so `problem` holds that option's text and
    // no later one overwrites it.
    const bool read =
        readEach({"--line-offset", offset}, options.lineOffsets, problem,
                 [&changes](const std::vector<int>& v) {
                     changes.lineOffsets.push_back({v[0] - 1, v[1]});
                     return true;
                 }) &&
        readLineFlags("--mute", "--unmute", options.mutes, options.unmutes, problem, changes.muted) &&
        readLineFlags("--solo", "--unsolo", options.solos, options.unsolos, problem, changes.soloed) &&
        readEach({"--probability", probability}, options.probabilities, problem, cellInto(changes.probabilities)) &&
        readEach({"--ratchet", ratchet}, options.ratchets, problem, cellInto(changes.ratchets)) &&
        readEach({"--condition", condition, "A at most B"}, options.conditions, problem,
                 [&changes](const std::vector<int>& v) {
                     changes.conditions.push_back({v[0] - 1, v[1] - 1, {v[2], v[3]}});
                     // The setting is stored before the rule is tested; for "1,1,3,2" the false
                     // result makes the caller drop all the changes, this one included.
                     return v[2] <= v[3];
                 });
    if (!read) return problem;
    return changes;
}

bool anyChange(const PatternOptions& o)
{
    // Decides between printing and saving. A new groove option must be added here as well, or a
    // call with that option alone would only print the pattern.
    return o.swing || o.humanizeTime || o.humanizeVelocity || o.seed || !o.lineOffsets.empty() || !o.mutes.empty() ||
           !o.unmutes.empty() || !o.solos.empty() || !o.unsolos.empty() || !o.probabilities.empty() ||
           !o.ratchets.empty() || !o.conditions.empty();
}

void applyChanges(Document& d, int pattern, const GrooveChanges& changes)
{
    // Takes only checked values, with pattern, lines and steps counted from 0. Entries of a list
    // are applied in the order they were given.
    if (changes.swing) setPatternSwing(d, pattern, *changes.swing);
    if (changes.humanizeTime) setHumanizeTime(d, pattern, *changes.humanizeTime);
    if (changes.humanizeVelocity) setHumanizeVelocity(d, pattern, *changes.humanizeVelocity);
    for (const LineSetting& s : changes.lineOffsets) setLineOffset(d, pattern, s.line, s.value);
    for (const LineSetting& s : changes.muted) setLineMuted(d, pattern, s.line, s.value != 0);
    for (const LineSetting& s : changes.soloed) setLineSoloed(d, pattern, s.line, s.value != 0);
    for (const CellSetting& s : changes.probabilities) setCellProbability(d, pattern, s.line, s.step, s.value);
    for (const CellSetting& s : changes.ratchets) setCellRatchet(d, pattern, s.line, s.step, s.value);
    for (const ConditionSetting& s : changes.conditions) setCellCondition(d, pattern, s.line, s.step, s.condition);
    // The seed belongs to the document, not to the pattern, so it changes the random choices of
    // the other patterns too.
    if (changes.seed) setGrooveSeed(d, *changes.seed);
}

// Why the saved file would not keep all of the document's groove; empty when it would. A work
// file keeps no pattern after its last note, and no seed without any other groove.
std::string grooveTheFileLoses(const Document& d, int pattern)
{
    const int kept = patternsAWorkFileKeeps(d);
    bool keptHasGroove = false;
    bool lostHasGroove = false;
    // The conditional picks which of the two flags the |= updates: if the file keeps 3 patterns,
    // indexes 0 to 2 count towards keptHasGroove and 3 upwards towards lostHasGroove.
    for (int p = 0; p < MaxPatterns; ++p) (p < kept ? keptHasGroove : lostHasGroove) |= patternHasGroove(d, p);
    // Nothing is lost when no dropped pattern has groove and the seed is either 0 or kept along
    // with some groove.
    if (!lostHasGroove && (keptHasGroove || grooveSeed(d) == 0)) return "";
    // Reached with no groove at all, so a seed other than 0 is what would be lost, as after --seed
    // 7 on a document without groove.
    if (!keptHasGroove && !lostHasGroove)
        return "a work file keeps the seed only beside some groove (swing, humanize, a line's offset, mute or solo, "
               "a cell's probability, ratchet or condition)";
    return "pattern " + std::to_string(pattern + 1) +
           " has no notes, nor has any pattern after it, and a work file keeps no groove for such a pattern";
}

int runPattern(const PatternOptions& options)
{
    // Tested before the file is opened, so a wrong number costs no load.
    if (options.pattern < 1 || options.pattern > MaxPatterns)
        return rvtool::usageError(PatternCommand, "--pattern wants N 1 to 100");
    const rvtool::DocumentPointer document = rvtool::openWorkFile("pattern", options.work);
    if (!document) return rvtool::ExitFailure;
    Document& d = *document;
    const int pattern = options.pattern - 1;
    // Without a groove option the command only reads: the listing goes to stdout and the file is
    // not saved.
    if (!anyChange(options)) {
        std::fputs(rvtool::patternListing(d, pattern).c_str(), stdout);
        return rvtool::ExitSuccess;
    }
    // Every value is checked before the first edit; a STEP's range is the loaded pattern's steps.
    const CheckedChanges changes = checkedChanges(options, d.values.Division * d.values.BeatsPerMeasure);
    // The document has not been edited yet, so leaving here discards nothing.
    if (const auto* problem = std::get_if<std::string>(&changes)) return rvtool::usageError(PatternCommand, *problem);
    applyChanges(d, pattern, std::get<GrooveChanges>(changes));
    // The edits so far are in memory only. Asking after them and before the save lets the command
    // refuse while the file on disk is still as it was.
    if (const std::string lost = grooveTheFileLoses(d, pattern); !lost.empty()) {
        std::fprintf(stderr, "rvtool pattern: %s: %s; nothing was written\n", options.work.c_str(), lost.c_str());
        return rvtool::ExitFailure;
    }
    return rvtool::saveWorkFile(d, options.work);
}

rvtool::CommandRun definePattern(rvtool::CommandOptions& command)
{
    // The parser writes to these options after this function has returned; the function returned
    // at the end shares them and keeps them alive until the command has run.
    auto options = std::make_shared<PatternOptions>();
    command.argument("DOC.rvx", options->work, "The work file; a groove option saves it in place");
    command.number("--pattern", options->pattern, "The pattern, 1 to 100; lines and steps count from 1 too").required();
    // Stores the raw text in an optional, so that an option left out can be told from one given.
    // The inner function refers to the option's field, which lives on in the shared options;
    // `command` is used only during this call.
    const auto single = [&command](const char* name, std::optional<std::string>& value, const char* type,
                                   const char* description) {
        command
            .text(
                name, [&value](const std::string& text) { value = text; }, description)
            .typeName(type);
    };
    single("--swing", options->swing, "PCT",
           "Swing in percent, 50 (straight) to 75, one decimal: 66.7 is a triplet feel, 75 a dotted one");
    single("--humanize-time", options->humanizeTime, "MS", "Each hit moves by up to this many ms either way, 0 to 20");
    single("--humanize-velocity", options->humanizeVelocity, "V",
           "Each hit's velocity moves by up to this much either way, 0 to 30");
    command.list("--line-offset", options->lineOffsets, "Line LINE plays MS (-20 to 20) ms late, early when negative")
        .typeName("LINE,MS");
    command.list("--mute", options->mutes, "Mutes line LINE (1 to 25)").typeName("LINE");
    command.list("--unmute", options->unmutes, "Lets line LINE play again").typeName("LINE");
    command.list("--solo", options->solos, "Solos line LINE: while a line is soloed, only soloed lines play")
        .typeName("LINE");
    command.list("--unsolo", options->unsolos, "Takes the solo off line LINE").typeName("LINE");
    command
        .list("--probability", options->probabilities,
              "The cell at LINE,STEP plays with PCT (1 to 100) percent probability")
        .typeName("LINE,STEP,PCT");
    command.list("--ratchet", options->ratchets, "The cell at LINE,STEP plays K (1 to 4) hits spread in its step")
        .typeName("LINE,STEP,K");
    command
        .list("--condition", options->conditions,
              "The cell at LINE,STEP plays on loop A of every B (1 <= A <= B <= 8); 1,1 plays every loop")
        .typeName("LINE,STEP,A,B");
    single("--seed", options->seed, "N",
           "The seed of every random choice (probability, humanize) of the document, 0 to 4294967295");
    // Runs after the parse, when the options hold their final values.
    return [options] { return runPattern(*options); };
}

}  // namespace

const rvtool::Command& rvtool::patternCommand() { return PatternCommand; }
