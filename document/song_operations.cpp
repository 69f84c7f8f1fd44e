#include "document/song_operations.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "document/document_edit.h"
#include "document/warnings.h"

namespace {

bool namesPattern(int patternNumber) { return patternNumber >= 1 && patternNumber <= MaxPatterns; }

// What keeps one more entry behind `last` out: a full song, or no pattern named (no warning).
SongEdit refusal(int last, int patternNumber)
{
    if (last == SongEntries - 1) return {-1, WarningSongFull};
    if (!namesPattern(patternNumber)) return {-1, NoWarning};
    return {0, NoWarning};
}

}  // namespace

int lastMeasure(const Document& d) { return SongLength(d) - 1; }

SongEdit songAddMeasure(Document& d, int patternNumber)
{
    const int last = lastMeasure(d);
    if (const SongEdit refused = refusal(last, patternNumber); refused.entry < 0) return refused;
    DocumentEdit edit(d, CellScope::none(), SongChanged);
    edit.setName("Add Measure");
    d.tables.songVector[last + 1] = uint8_t(patternNumber);
    return {last + 1, NoWarning};
}

SongEdit songInsertMeasure(Document& d, int selected, int patternNumber)
{
    const int last = lastMeasure(d);
    if (const SongEdit refused = refusal(last, patternNumber); refused.entry < 0) return refused;
    // Never behind the end of the song: the song has no gaps.
    const int after = std::clamp(selected, -1, last);
    DocumentEdit edit(d, CellScope::none(), SongChanged);
    edit.setName("Insert Measure");
    uint8_t* song = d.tables.songVector;
    std::memmove(song + after + 2, song + after + 1, size_t(SongEntries - (after + 2)));
    song[after + 1] = uint8_t(patternNumber);
    return {after + 1, NoWarning};
}

int songDeleteMeasure(Document& d, int selected)
{
    const int last = lastMeasure(d);
    if (selected < 0 || selected > last) return -1;
    DocumentEdit edit(d, CellScope::none(), SongChanged);
    edit.setName("Delete Measure");
    uint8_t* song = d.tables.songVector;
    std::memmove(song + selected, song + selected + 1, size_t(SongEntries - 1 - selected));
    song[SongEntries - 1] = 0;
    return selected;
}

void fillSongPlayBuffer(Document& d)
{
    // The engine may still be reading the buffer when a refused play command fills it again.
    auto store = [&d](int index, int8_t value) {
        std::atomic_ref<int8_t>(d.session.songPlayBuffer[index]).store(value, std::memory_order_relaxed);
    };
    for (int i = 0; i < SongEntries; ++i) store(i, int8_t(uint8_t(d.tables.songVector[i] - 1)));
    store(SongEntries, int8_t(-1));
}
