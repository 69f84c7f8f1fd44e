#pragma once
// A pattern as text: its cells as a grid of velocities under the line names, and its groove.

#include <string>

#include "document/document.h"

namespace rvtool {

// Swing in tenths of a percent as "66.7".
std::string swingPercentText(int tenthsOfPercent);

// Pattern `pattern` (from 0) over the document's Division x BeatsPerMeasure steps; lines, steps
// and the pattern count from 1 in the text.
std::string patternListing(const Document& d, int pattern);

}  // namespace rvtool
