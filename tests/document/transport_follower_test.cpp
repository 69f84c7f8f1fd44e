#include "document_fixture.h"

#include "document/playback.h"
#include "document/transport_follower.h"

namespace {

using TransportEntryTest = DocumentTest;

// At 120 BPM in 3/4 a measure lasts 1.5 s.
TEST_F(TransportEntryTest, ThePublishedBarOrThePositionNamesTheMeasureWithinTheSong)
{
    d.values.Tempo = 120;
    d.values.BeatsPerMeasure = 3;
    EXPECT_EQ(transportEntry(d, 0, 0), -1) << "an empty song has no measure";
    for (int entry = 0; entry < 5; ++entry) d.tables.songVector[entry] = 1;
    struct Case {
        int32_t bar;
        int64_t positionUs;
        int entry;
    };
    const Case cases[] = {
        {0, 0, 0},          {0, 1'499'000, 0},
        {0, 1'499'600, 1},  // a rounded position just before the bar line is that bar
        {0, 3'000'000, 2},  {0, -20, 0},
        {0, 60'000'000, 4},  // past the song: its last measure
        {3, 0, 2},           // a timebase master's bar counts, whatever its tempo
        {40, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bar " << c.bar << ", " << c.positionUs << " us");
        EXPECT_EQ(transportEntry(d, c.bar, c.positionUs), c.entry);
    }
    EXPECT_EQ(measureStartUs(d, 2), 3'000'000);
    EXPECT_EQ(transportEntry(d, 0, measureStartUs(d, 3)), 3);
}

}  // namespace
