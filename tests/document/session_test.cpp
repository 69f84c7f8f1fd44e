/*
 * Runs the setter of each table row twice while a listener gathers the parts it is told, then
 * compares that list with the one part the row names. A row holds the call and the check of its
 * value as two functions, so another setter needs only another row. A separate test hands over
 * values out of range and expects the starting ones to remain.
 */
#include "document_fixture.h"

#include <functional>

#include "document/document_edit.h"
#include "document/session.h"

namespace {

// Each session change sets its value, tells its part once, and is neither an undo step nor a
// change of the document.
struct SessionChange {
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    // Runs twice, so it must set a fixed value; one that toggled or counted up would tell its part
    // again.
    std::function<void(Document&)> apply;
    std::function<bool(const Document&)> holds;
    uint32_t part;
};

class SessionTest : public DocumentTest, public testing::WithParamInterface<SessionChange> {};

TEST_P(SessionTest, ChangesTheValueTellsTheListenersAndIsNoEdit)
{
    std::vector<uint32_t> told;
    // Added before the first call and keeps every change it hears of, so a part told twice would
    // show as a second entry.
    d.listeners.add([&told](const DocumentChange& change) { told.push_back(change.parts); });
    GetParam().apply(d);
    EXPECT_TRUE(GetParam().holds(d));
    GetParam().apply(d);  // the same value again tells nothing
    // One entry for two calls. A row whose value equals the starting one would leave the list
    // empty, so each row has to pick a different value.
    EXPECT_EQ(told, std::vector<uint32_t>{GetParam().part});
    EXPECT_FALSE(d.session.Modified);
    EXPECT_FALSE(canUndo(d));
}

// Out-of-range values are not all treated alike: channel 40 is lowered to 16 and told as a change,
// while the test below shows values that are refused.
INSTANTIATE_TEST_SUITE_P(
    Values, SessionTest,
    testing::Values(SessionChange{"Channel", [](Document& d) { setChannel(d, 3); },
                                  [](const Document& d) { return d.session.Channel == 3; }, ChannelChanged},
                    SessionChange{"ChannelAboveSixteen", [](Document& d) { setChannel(d, 40); },
                                  [](const Document& d) { return d.session.Channel == 16; }, ChannelChanged},
                    SessionChange{"Loudness", [](Document& d) { setLoudness(d, 60); },
                                  [](const Document& d) { return d.session.Loudness == 60; }, LoudnessChanged},
                    SessionChange{"TimeBase", [](Document& d) { setTimeBase(d, 480); },
                                  [](const Document& d) { return d.session.TimeBase == 480; }, TimeBaseChanged},
                    SessionChange{"CurrentPattern", [](Document& d) { setCurrentPattern(d, 7); },
                                  [](const Document& d) { return currentPattern(d) == 7; }, CurrentPatternChanged},
                    SessionChange{"OpenPatternWindows", [](Document& d) { setOpenPatternWindows(d, 4); },
                                  [](const Document& d) { return d.session.OpenPatternWindows == 4; },
                                  PatternWindowsChanged},
                    SessionChange{"DocumentPath", [](Document& d) { setDocumentPath(d, "/songs/beat.rvx"); },
                                  [](const Document& d) {
                                      // One call sets both the path and the name, which is the
                                      // part after the last slash, yet it tells a single part.
                                      return d.session.DocumentPath == "/songs/beat.rvx" &&
                                             fixedText(d.session.DocumentName, DocumentNameSize) == "beat.rvx";
                                  },
                                  DocumentPathChanged},
                    SessionChange{"UnknownKeyFlag", [](Document& d) { setUnknownKeyFlag(d, true); },
                                  [](const Document& d) { return d.session.UnknownKeyFlag; }, UnknownKeyChanged}),
    [](const testing::TestParamInfo<SessionChange>& info) { return std::string(info.param.name); });

// Values outside their ranges leave the session as it was.
TEST_F(DocumentTest, RefusedSessionValuesChangeNothing)
{
    // 100 is not moved to a nearby value; the time base stays at its starting 120.
    setTimeBase(d, 100);
    // The last index is MaxPatterns - 1, so this call and the next lie just outside the range at
    // either end.
    setCurrentPattern(d, MaxPatterns);
    setCurrentPattern(d, -1);
    EXPECT_EQ(d.session.TimeBase, 120);
    EXPECT_EQ(currentPattern(d), 0);
}

}  // namespace
