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
        const GrooveCell cell{
            column.pattern, line, column.column, column.division, column.occurrence, soundingVelocity(velocity)};
        GrooveHit hits[MaxRatchet];
        const int made = grooveHits(column.groove, *column.view, cell, hits);
        for (int hit = 0; hit < made; ++hit) {
            const int64_t due = place.schedule.dueAt(place.unit, hits[hit].stepPart, StepParts, hits[hit].offsetUs);
            notes[count++] = {std::max(due, place.notBefore), uint8_t(line), hits[hit].velocity};
        }
    }
    return count;
}

int64_t grooveLeadTicks(const GrooveBlock* groove, int32_t pattern, uint64_t ticksPerSecond)
{
    if (!groove) return 0;
    return ticksOfUs(grooveLeadUs(loadPatternGroove(groove, pattern)), ticksPerSecond);
}

}  // namespace engine
