#pragma once
// What an edit of the document changed, and the listeners that hear about it. Plain C++: the
// program's windows, rvtool and the tests all listen the same way.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The parts of the document a change touched (bits of DocumentChange::parts).
enum ChangePart : uint32_t {
    CellsChanged = 1u << 0,         // cells of patterns firstPattern..lastPattern, lines in `lines`
    TitlesChanged = 1u << 1,        // titles of patterns firstPattern..lastPattern
    KitChanged = 1u << 2,           // names or keys of the DrumKit (and the KeyLineTable)
    SongChanged = 1u << 3,          // the SongVector
    TempoChanged = 1u << 4,         // Tempo
    MeterChanged = 1u << 5,         // Division or BeatsPerMeasure
    PatternCountChanged = 1u << 6,  // PatternsInUse or NextPatternNumber
    KitNameChanged = 1u << 7,       // KitName
    DocumentReplaced = 1u << 8,     // Open, New, an import: everything may differ
    ModifiedChanged = 1u << 9,      // only the Modified flag (a save, an undo to the save point)
    // The session's values: none is saved or undone.
    ChannelChanged = 1u << 10,
    LoudnessChanged = 1u << 11,
    TimeBaseChanged = 1u << 12,
    CurrentPatternChanged = 1u << 13,
    PatternWindowsChanged = 1u << 14,  // OpenPatternWindows
    DocumentPathChanged = 1u << 15,    // DocumentPath and DocumentName
    PlayingChanged = 1u << 16,         // IsPlaying or SongFollow
    UnknownKeyChanged = 1u << 17,      // UnknownKeyFlag
    // Saved again: the groove of patterns firstPattern..lastPattern, or its seed.
    GrooveChanged = 1u << 18,
};
// Every part of the saved document, and Modified.
constexpr uint32_t EveryPart = ((1u << 10) - 1) | GrooveChanged;
// What an edit may declare besides its cells: the saved parts an undo step holds.
constexpr uint32_t SavedParts = TitlesChanged | KitChanged | SongChanged | TempoChanged | MeterChanged |
                                PatternCountChanged | KitNameChanged | GrooveChanged;

struct DocumentChange {
    uint32_t parts = 0;
    // Patterns whose cells or titles changed (first > last when none did).
    int firstPattern = 1 << 30;
    int lastPattern = -1;
    uint32_t lines = 0;        // bit l: a cell of line l (its note or its groove) changed in one of those patterns
    uint32_t grooveLines = 0;  // bit l: the mute, solo or offset of line l changed in one of those patterns
    // When exactly one cell changed: its line and step, otherwise -1.
    int cellLine = -1;
    int cellStep = -1;

    bool has(uint32_t part) const { return (parts & part) != 0; }
    bool touchesPattern(int pattern) const
    {
        return has(DocumentReplaced) || (pattern >= firstPattern && pattern <= lastPattern);
    }
    // The change of every part, as Open and New give it.
    static DocumentChange everything();
};

inline DocumentChange DocumentChange::everything()
{
    DocumentChange change;
    change.parts = EveryPart;
    change.firstPattern = 0;
    change.lastPattern = (1 << 30) - 1;
    change.lines = ~0u;
    change.grooveLines = ~0u;
    return change;
}

// The listener list of the document. A listener may add or remove listeners while it is told.
class DocumentListeners {
public:
    using Listener = std::function<void(const DocumentChange&)>;

    // Returns an id for remove(); ids are never reused.
    int add(Listener listener)
    {
        listeners_.emplace_back(nextId_, std::move(listener));
        return nextId_++;
    }
    void remove(int id)
    {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
            if (it->first == id) {
                listeners_.erase(it);
                return;
            }
    }
    void notify(const DocumentChange& change) const
    {
        std::vector<int> ids;
        ids.reserve(listeners_.size());
        for (const auto& entry : listeners_) ids.push_back(entry.first);
        for (int id : ids)
            for (const auto& entry : listeners_)
                if (entry.first == id) {
                    Listener listener = entry.second;  // the entry may go away while it runs
                    listener(change);
                    break;
                }
    }
    size_t size() const { return listeners_.size(); }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

// A listener that is removed again when its owner goes away.
class ScopedListener {
public:
    ScopedListener(DocumentListeners& list, DocumentListeners::Listener listener)
        : list_(list), id_(list.add(std::move(listener)))
    {
    }
    ~ScopedListener() { list_.remove(id_); }
    ScopedListener(const ScopedListener&) = delete;
    ScopedListener& operator=(const ScopedListener&) = delete;

private:
    DocumentListeners& list_;
    int id_;
};
