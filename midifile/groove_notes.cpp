#include "midifile/groove_notes.h"

#include <algorithm>
#include <limits>

#include "engine/groove.h"
#include "midifile/song_grid.h"

namespace {

using engine::StepParts;

struct Hit {
    uint32_t on;
    uint32_t off;
    uint8_t line;
    uint8_t key;
    uint8_t velocity;
};

int64_t floorDivide(int64_t numerator, int64_t denominator)
{
    const int64_t quotient = numerator / denominator;
    return numerator % denominator != 0 && numerator < 0 ? quotient - 1 : quotient;
}

// Exact times on the file's ticks: a point `parts` StepParts into a measure, `offsetUs` later.
// Every product stays far inside 64 bits: under 400,000 parts, 768 ticks a step and 7,500,000
// microseconds a quarter note.
class TickClock {
public:
    explicit TickClock(const Document& d)
        : grid_(stepTicks(d)),
          micros_(microsPerQuarter(d)),
          timeBase_(uint32_t(d.session.TimeBase)),
          steps_(measureSteps(d)),
          denominator_(int64_t(grid_.denominator) * StepParts * micros_)
    {
    }

    int64_t measureStart(int entry) const { return int64_t(entry) * steps_ * grid_.numerator / grid_.denominator; }

    // Rounded to the nearest tick, a half tick down.
    int64_t ticksInMeasure(int64_t parts, int32_t offsetUs) const
    {
        const int64_t numerator =
            parts * grid_.numerator * micros_ + int64_t(offsetUs) * timeBase_ * grid_.denominator * StepParts;
        return floorDivide(2 * numerator + denominator_ - 1, 2 * denominator_);
    }

private:
    StepTicks grid_;
    int64_t micros_;
    int64_t timeBase_;
    int64_t steps_;
    int64_t denominator_;
};

// Every hit of lines first..last over the song, each with the end its step gives it.
std::vector<Hit> songHits(const Document& d, int first, int last)
{
    const TickClock clock(d);
    const int steps = measureSteps(d);
    const int length = SongLength(d);
    const int64_t songEnd = clock.measureStart(length);
    std::vector<Hit> hits;
    for (int entry = 0; entry < length; ++entry) {
        const int pattern = entryPattern(d, entry);
        if (pattern < 0) continue;
        const engine::PatternGrooveView view = engine::loadPatternGroove(&d.tables.groove, pattern);
        const int64_t start = clock.measureStart(entry);
        for (int step = 0; step < steps; ++step) {
            for (int line = first; line <= last; ++line) {
                const uint8_t velocity = cellAt(d, pattern, line, step);
                if (!velocity) continue;
                const engine::GrooveCell cell{pattern,           line, step, d.values.Division, uint32_t(entry),
                                              dataByte(velocity)};
                engine::GrooveHit cellHits[engine::MaxRatchet];
                const int count = engine::grooveHits(&d.tables.groove, view, cell, cellHits);
                // A single hit lasts a step (none: nothing to share); ratchet hits each their share of
                // what the swing leaves.
                const uint32_t share = count <= 1 ? StepParts : (StepParts - cellHits[0].stepPart) / uint32_t(count);
                for (int n = 0; n < count; ++n) {
                    const engine::GrooveHit& hit = cellHits[n];
                    const int64_t parts = int64_t(step) * StepParts + hit.stepPart;
                    const int64_t on = std::max<int64_t>(0, start + clock.ticksInMeasure(parts, hit.offsetUs));
                    if (on >= songEnd) continue;
                    const int64_t off = start + clock.ticksInMeasure(parts + share, hit.offsetUs);
                    hits.push_back({uint32_t(on), uint32_t(std::clamp(off, on + 1, songEnd)), uint8_t(line),
                                    lineKey(d, line), hit.velocity});
                }
            }
        }
    }
    return hits;
}

// Hits are in start order. Hits of one key at one tick become one note, the loudest and
// longest of them; then each note ends no later than the next note of its key starts.
void oneNotePerKeyAndTick(std::vector<Hit>& hits)
{
    constexpr uint32_t None = std::numeric_limits<uint32_t>::max();
    std::array<uint32_t, 128> lastStart;
    std::array<size_t, 128> lastHit;
    lastStart.fill(None);
    size_t kept = 0;
    for (size_t index = 0; index < hits.size(); ++index) {
        const Hit hit = hits[index];
        if (lastStart[hit.key] == hit.on) {
            Hit& same = hits[lastHit[hit.key]];
            same.velocity = std::max(same.velocity, hit.velocity);
            same.off = std::max(same.off, hit.off);
            continue;
        }
        lastStart[hit.key] = hit.on;
        lastHit[hit.key] = kept;
        hits[kept++] = hit;
    }
    hits.resize(kept);
    std::array<uint32_t, 128> nextStart;
    nextStart.fill(None);
    for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
        hit->off = std::min(hit->off, nextStart[hit->key]);
        nextStart[hit->key] = hit->on;
    }
}

}  // namespace

std::vector<SongNoteEvent> grooveNoteEvents(const Document& d, int first, int last)
{
    std::vector<Hit> hits = songHits(d, first, last);
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.on != b.on ? a.on < b.on : a.line < b.line; });
    oneNotePerKeyAndTick(hits);

    std::vector<SongNoteEvent> events;
    events.reserve(hits.size() * 2);
    for (const Hit& hit : hits) {
        events.push_back({hit.on, hit.line, hit.key, hit.velocity});
        events.push_back({hit.off, hit.line, hit.key, 0});
    }
    // Every note ends after it starts, so putting the ends of a tick first never ends a note
    // before its own start.
    std::stable_sort(events.begin(), events.end(), [](const SongNoteEvent& a, const SongNoteEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if ((a.velocity == 0) != (b.velocity == 0)) return a.velocity == 0;
        return a.line < b.line;
    });
    return events;
}

std::array<size_t, LinesPerPattern> grooveNotesPerLine(const Document& d)
{
    std::array<size_t, LinesPerPattern> notes{};
    for (const Hit& hit : songHits(d, 0, LinesPerPattern - 1)) ++notes[hit.line];
    return notes;
}
