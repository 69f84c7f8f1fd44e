#include "engine/groove_step.h"

#include <algorithm>

#include "engine/note_rules.h"

namespace engine {

int stepNotes(const StepColumn& column, const StepPlace& place, StepNote (&notes)[MaxStepNotes])
{
    if (column.pattern < 0 || column.pattern >= StorePatterns || column.column < 0 || column.column >= StoreColumns)
        return 0;
    const uint8_t* cells = column.patternStore + column.pattern * StorePatternBytes + column.column;
    int count = 0;
    for (int line = 0; line < StoreLines; ++line) {
        const uint8_t velocity = loadShared(cells + line * StoreColumns);
        if (velocity == 0) continue;
        // A cell without groove of its own in a pattern without any plays once on the grid, as
        // every cell does without a groove block: the common case costs no more than that.
        if (playsAsWritten(column.groove, *column.view, grooveCellIndex(column.pattern, line, column.column))) {
            notes[count++] = {std::max(place.due, place.notBefore), uint8_t(line), soundingVelocity(velocity)};
            continue;
        }
        const GrooveCell cell{
            column.pattern, line, column.column, column.division, column.occurrence, soundingVelocity(velocity)};
        GrooveHit hits[MaxRatchet];
        const int made = grooveHits(column.groove, *column.view, cell, hits);
        for (int hit = 0; hit < made; ++hit) {
            const GrooveHit& h = hits[hit];
            const int64_t due = h.stepPart == 0 && h.offsetUs == 0
                                    ? place.due
                                    : place.schedule.dueAt(place.unit, h.stepPart, StepParts, h.offsetUs);
            notes[count++] = {std::max(due, place.notBefore), uint8_t(line), h.velocity};
        }
    }
    return count;
}

}  // namespace engine
