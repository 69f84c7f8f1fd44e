/*
 * Turns one pattern into text: a heading, the swing and humanize values, a grid with a row for
 * each line and a column for each step, and then the cells whose groove is not the default. Small
 * helpers make a row's label and its groove notes, and patternListing joins them. The document is
 * only read, and its Latin-1 names and titles are converted to UTF-8 on the way.
 */
#include "rvtool/pattern_listing.h"

#include <cstdio>
#include <string_view>

#include "document/groove_edit.h"
#include "rvtool/latin1_text.h"

namespace rvtool {

namespace {

constexpr int NameColumn = InstrumentNameSize - 1;

std::string formatted(const char* format, auto... values)
{
    // Longer results are cut to 127 characters, so names and titles are joined on by the callers
    // and do not pass through here.
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The line's number and name, the name padded to its column by characters, not bytes.
std::string lineLabel(const Document& d, int line)
{
    const std::string_view name = instrumentName(d, line);
    // The padding is counted on the Latin-1 name, where a byte is a character; an accented letter
    // takes two bytes in UTF-8 but one column on screen. The name must be no longer than
    // NameColumn, since the difference is unsigned.
    return formatted("%2d ", line + 1) + latin1ToUtf8(name) + std::string(NameColumn - name.size(), ' ');
}

// What the line's groove changes: "  offset +5 ms, muted, soloed"; empty when nothing.
std::string lineGroove(const Document& d, int pattern, int line)
{
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "  " : ", ") + part; };
    if (const int offset = lineOffsetMs(d, pattern, line)) add(formatted("offset %+d ms", offset));
    if (lineMuted(d, pattern, line)) add("muted");
    if (lineSoloed(d, pattern, line)) add("soloed");
    return text;
}

// What the cell's groove changes: "probability 50 %, ratchet 3, loop 1 of 4"; empty when nothing.
std::string cellGroove(const Document& d, int pattern, int line, int step)
{
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    // 100 percent, a ratchet of 1 and a condition on every loop are the defaults and add no text.
    if (const int probability = cellProbability(d, pattern, line, step); probability != 100)
        add(formatted("probability %d %%", probability));
    if (const int ratchet = cellRatchet(d, pattern, line, step); ratchet != 1) add(formatted("ratchet %d", ratchet));
    if (const CellCondition condition = cellCondition(d, pattern, line, step); condition.everyLoops != 1)
        add(formatted("loop %d of %d", condition.loop, condition.everyLoops));
    return text;
}

}  // namespace

std::string swingPercentText(int tenthsOfPercent)
{
    // Whole and tenth are split by integer arithmetic: 667 gives "66.7" and 500 gives "50.0".
    return formatted("%d.%d", tenthsOfPercent / 10, tenthsOfPercent % 10);
}

std::string patternListing(const Document& d, int pattern)
{
    const int division = d.values.Division, steps = division * d.values.BeatsPerMeasure;
    std::string text = formatted("Pattern %d \"", pattern + 1) + latin1ToUtf8(patternTitle(d, pattern)) +
                       formatted("\": %d steps, Division %d x %d beats\n", steps, division, d.values.BeatsPerMeasure);
    text += "Swing " + swingPercentText(patternSwing(d, pattern)) +
            formatted(" %%, humanize time %d ms, humanize velocity %d, seed %u\n\n", humanizeTimeMs(d, pattern),
                      humanizeVelocity(d, pattern), grooveSeed(d));

    // A bar before every beat after the first keeps the steps countable.
    const auto beatBar = [division](int step) { return step && step % division == 0 ? " |" : ""; };
    // "Line" and NameColumn - 1 spaces make NameColumn + 3 characters, the same as a label's "%2d
    // " and padded name.
    text += "Line" + std::string(NameColumn - 1, ' ');  // as wide as a line label
    for (int step = 0; step < steps; ++step) text += beatBar(step) + formatted("%4d", step + 1);
    text += "\n";
    for (int line = 0; line < LinesPerPattern; ++line) {
        text += lineLabel(d, line);
        for (int step = 0; step < steps; ++step) {
            const int velocity = cellAt(d, pattern, line, step);
            // The bar and the width of four match the heading's, which keeps each cell under its
            // step number. Velocity 0 is an empty cell, shown as a dot.
            text += beatBar(step) + (velocity ? formatted("%4d", velocity) : std::string("   ."));
        }
        text += lineGroove(d, pattern, line) + "\n";
    }

    // Collected apart so that the heading appears only when some cell has groove to show.
    std::string cells;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < steps; ++step)
            if (const std::string groove = cellGroove(d, pattern, line, step); !groove.empty())
                cells += formatted("  line %d, step %d: ", line + 1, step + 1) + groove + "\n";
    if (!cells.empty()) text += "\nCells with groove:\n" + cells;
    return text;
}

}  // namespace rvtool
