/*
 * Records edits of the document as undo steps and replays them. The outermost DocumentEdit keeps
 * the bytes as they were; its destructor compares them with the document, turns the differences
 * into an EditStep, sets Modified, pushes the step and then notifies the listeners. Scopes opened
 * meanwhile find it through history.openEdit and add their patterns, parts and rule to it, so a
 * compound edit ends as one step. undoEdit and redoEdit go through replay, which writes one side
 * of the step's runs and moves the position in the history. Replacing the document bypasses the
 * scopes and clears the history.
 */
#include "document/document_edit.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "document/edit_guard.h"
#include "document/groove_store.h"

// The document as one byte image: the PatternStore, the groove's missing chance and repeat bytes
// (laid out as the PatternStore), then the titles, the DrumKit, the KeyLineTable, the SongVector,
// the values an edit may change, the groove's pattern settings and its seed. A step is a list of runs
// {offset: 4 bytes, length: 2 bytes, the length bytes before the edit, the length bytes after}
// over this image: undo writes the first, redo the second, whatever else wrote meanwhile.

namespace {

// captureSmall sets unused to 0. It fills the two bytes that alignment would otherwise leave as
// padding before patternsInUse, whose stray content could count as a difference.
struct Values {
    uint16_t tempo;
    uint16_t division;
    uint16_t beatsPerMeasure;
    uint16_t unused;
    int32_t patternsInUse;
    int32_t nextPatternNumber;
    char kitName[KitNameSize];
};

// The regions that hold a byte per cell, in image order; an edit keeps them for its patterns.
enum CellRegion { NoteRegion, ChanceRegion, RepeatRegion, CellRegions };
// One offset formula serves the three regions: dividing by PatternStoreSize gives the region, the
// remainder the cell.
static_assert(engine::GrooveCells == PatternStoreSize);

constexpr uint32_t TitlesBase = CellRegions * PatternStoreSize;
constexpr uint32_t KitBase = TitlesBase + sizeof(DocumentTables::patternNames);
constexpr uint32_t KeyLinesBase = KitBase + sizeof(DrumKit);
constexpr uint32_t SongBase = KeyLinesBase + KeyLineTableSize;
constexpr uint32_t ValuesBase = SongBase + SongEntries;
constexpr uint32_t GrooveSettingsBase = ValuesBase + sizeof(Values);
constexpr uint32_t SeedBase = GrooveSettingsBase + sizeof(engine::GrooveBlock::patterns);
constexpr uint32_t ImageEnd = SeedBase + sizeof(uint32_t);
constexpr size_t SmallSize = ImageEnd - TitlesBase;
using SmallImage = std::array<uint8_t, SmallSize>;

constexpr size_t RunHeader = 6;
constexpr uint32_t MaxRun = 0xFFFF;
constexpr uint32_t RunGap = 8;          // equal bytes that still join two runs
constexpr size_t CompressAbove = 4096;  // smaller steps stay raw

const uint8_t* regionBytes(const Document& d, int region)
{
    switch (region) {
        case ChanceRegion:
            return d.tables.groove.missingChance;
        case RepeatRegion:
            return d.tables.groove.repeat;
        default:
            return d.tables.patternStore;
    }
}

// Writes one byte of a cell region: a note, or a groove byte, as the engine reads them.
void storeCellByte(Document& d, uint32_t where, uint8_t value)
{
    const int region = int(where / PatternStoreSize);
    const uint32_t index = where % PatternStoreSize;
    if (region == NoteRegion)
        setCellAt(d, int(index / PatternBytes), int(index % PatternBytes) / StepsPerLine, int(index % StepsPerLine),
                  value);
    else
        storeGroove(region == ChanceRegion ? d.tables.groove.missingChance[index] : d.tables.groove.repeat[index],
                    value);
}

// A region added here needs the same place in restoreSmall and a branch in noteChangedByte, or
// undo would not bring it back and listeners would be told the wrong part.
SmallImage captureSmall(const Document& d)
{
    SmallImage image{};
    uint8_t* out = image.data();
    std::memcpy(out, d.tables.patternNames, sizeof d.tables.patternNames);
    DrumKit kit;
    for (int record = 0; record < KitRecords; ++record) {
        std::memcpy(kit.entries[record].name, d.tables.drumKit.entries[record].name, InstrumentNameSize);
        kit.entries[record].key = kitKey(d, record);
    }
    std::memcpy(out + (KitBase - TitlesBase), &kit, sizeof kit);
    std::memcpy(out + (KeyLinesBase - TitlesBase), d.tables.keyLineTable, KeyLineTableSize);
    std::memcpy(out + (SongBase - TitlesBase), d.tables.songVector, SongEntries);
    Values values{d.values.Tempo,
                  d.values.Division,
                  d.values.BeatsPerMeasure,
                  0,
                  patternsInUse(d),
                  d.session.NextPatternNumber,
                  {}};
    std::memcpy(values.kitName, d.values.KitName, KitNameSize);
    std::memcpy(out + (ValuesBase - TitlesBase), &values, sizeof values);
    std::memcpy(out + (GrooveSettingsBase - TitlesBase), d.tables.groove.patterns, sizeof d.tables.groove.patterns);
    std::memcpy(out + (SeedBase - TitlesBase), &d.tables.groove.seed, sizeof d.tables.groove.seed);
    return image;
}

void restoreSmall(Document& d, const SmallImage& image)
{
    const uint8_t* in = image.data();
    std::memcpy(d.tables.patternNames, in, sizeof d.tables.patternNames);
    DrumKit kit;
    std::memcpy(&kit, in + (KitBase - TitlesBase), sizeof kit);
    for (int record = 0; record < KitRecords; ++record) {
        std::memcpy(d.tables.drumKit.entries[record].name, kit.entries[record].name, InstrumentNameSize);
        if (kitKey(d, record) != kit.entries[record].key) setKitKey(d, record, kit.entries[record].key);
    }
    std::memcpy(d.tables.keyLineTable, in + (KeyLinesBase - TitlesBase), KeyLineTableSize);
    std::memcpy(d.tables.songVector, in + (SongBase - TitlesBase), SongEntries);
    Values values;
    std::memcpy(&values, in + (ValuesBase - TitlesBase), sizeof values);
    d.values.Tempo = values.tempo;
    d.values.Division = values.division;
    d.values.BeatsPerMeasure = values.beatsPerMeasure;
    setPatternsInUse(d, values.patternsInUse);
    d.session.NextPatternNumber = values.nextPatternNumber;
    std::memcpy(d.values.KitName, values.kitName, KitNameSize);
    // The engine may read these settings meanwhile, so they go through storeGroove byte by byte
    // rather than by memcpy.
    auto* settings = reinterpret_cast<uint8_t*>(d.tables.groove.patterns);
    for (size_t at = 0; at < sizeof d.tables.groove.patterns; ++at)
        storeGroove(settings[at], in[GrooveSettingsBase - TitlesBase + at]);
    uint32_t seed;
    std::memcpy(&seed, in + (SeedBase - TitlesBase), sizeof seed);
    storeGroove(d.tables.groove.seed, seed);
}

// Adds what the byte at image offset `at` stands for to `change`.
void noteChangedByte(DocumentChange& change, uint32_t at, int& changedCells)
{
    auto notePattern = [&change](int pattern) {
        change.firstPattern = std::min(change.firstPattern, pattern);
        change.lastPattern = std::max(change.lastPattern, pattern);
    };
    if (at < TitlesBase) {
        // The remainder drops the region, so a note and its chance or repeat byte report the same
        // pattern, line and step.
        const uint32_t cell = at % PatternStoreSize;
        const int line = int(cell % PatternBytes) / StepsPerLine;
        change.parts |= at < PatternStoreSize ? CellsChanged : GrooveChanged;
        notePattern(int(cell / PatternBytes));
        change.lines |= 1u << line;
        change.cellLine = line;
        change.cellStep = int(cell % StepsPerLine);
        ++changedCells;
    } else if (at < KitBase) {
        change.parts |= TitlesChanged;
        notePattern(int(at - TitlesBase) / TitleSize);
    } else if (at < SongBase) {
        change.parts |= KitChanged;
    } else if (at < ValuesBase) {
        change.parts |= SongChanged;
    } else if (at >= SeedBase) {
        // SeedBase lies above GrooveSettingsBase, so it has to be tested first; the seed belongs
        // to no single pattern and marks none.
        change.parts |= GrooveChanged;
    } else if (at >= GrooveSettingsBase) {
        change.parts |= GrooveChanged;
        notePattern(int(at - GrooveSettingsBase) / int(sizeof(engine::PatternGroove)));
        // A line's offset or flags show at its name; swing and humanize show nowhere.
        const size_t field = (at - GrooveSettingsBase) % sizeof(engine::PatternGroove);
        // The fields from lineOffsetMs up to padding are taken as consecutive arrays of
        // GrooveLines bytes, so the remainder is the line whichever array the byte is in.
        const size_t lineFields = offsetof(engine::PatternGroove, lineOffsetMs);
        if (field >= lineFields && field < offsetof(engine::PatternGroove, padding))
            change.grooveLines |= 1u << ((field - lineFields) % engine::GrooveLines);
    } else {
        // Tested in order of the offsets: tempo is 0 and 1, division, beatsPerMeasure and unused
        // are 2 to 7, the two counters 8 to 15, kitName starts at 16. A change at 4 is thus
        // MeterChanged.
        const size_t field = at - ValuesBase;
        if (field < offsetof(Values, division))
            change.parts |= TempoChanged;
        else if (field < offsetof(Values, patternsInUse))
            change.parts |= MeterChanged;
        else if (field < offsetof(Values, kitName))
            change.parts |= PatternCountChanged;
        else
            change.parts |= KitNameChanged;
    }
}

// Appends the runs where `before` and `after` (both starting at image offset `base`) differ.
void appendRuns(std::vector<uint8_t>& runs, DocumentChange& change, int& changedCells, uint32_t base,
                const uint8_t* before, const uint8_t* after, uint32_t size)
{
    // Bytes differing at 10, 12 and 30 give two runs: offset 10 with length 3 and offset 30 with
    // length 1, both plus base.
    uint32_t i = 0;
    while (i < size) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        const uint32_t start = i;
        uint32_t end = i + 1;  // one past the last differing byte
        // Looks past equal bytes for another difference: after one at 10, end is 11, so one at 18
        // still joins (18 - 11 = 7) while one at 19 starts a new run. The MaxRun test keeps the
        // length within its two bytes; a longer difference goes on in the next run.
        for (uint32_t j = end; j < size && j - start < MaxRun && j - end < RunGap; ++j)
            if (before[j] != after[j]) end = j + 1;
        const uint32_t offset = base + start;
        const uint16_t length = uint16_t(end - start);
        const size_t at = runs.size();
        runs.resize(at + RunHeader + 2 * size_t(length));
        std::memcpy(&runs[at], &offset, 4);
        std::memcpy(&runs[at + 4], &length, 2);
        std::memcpy(&runs[at + RunHeader], before + start, length);
        std::memcpy(&runs[at + RunHeader + length], after + start, length);
        // Equal bytes that were joined in are stored but not reported, or listeners would hear of
        // cells that kept their value.
        for (uint32_t k = 0; k < length; ++k)
            if (before[start + k] != after[start + k]) noteChangedByte(change, offset + k, changedCells);
        i = end;
    }
}

void compressStep(EditStep& step)
{
    step.rawSize = uint32_t(step.runs.size());
    if (step.runs.size() <= CompressAbove) return;
    uLongf size = compressBound(uLong(step.runs.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, step.runs.data(), uLong(step.runs.size()), Z_BEST_SPEED) != Z_OK ||
        size >= step.runs.size())
        return;
    packed.resize(size);
    // EditStep::memoryBytes counts the capacity, so slack left from the worst-case buffer would
    // count as used memory.
    packed.shrink_to_fit();
    step.runs = std::move(packed);
    step.compressed = true;
}

// Writes the bytes of the step from before (undo) or after (redo) the edit.
void applyStep(Document& d, const EditStep& step, bool undo)
{
    std::vector<uint8_t> unpacked;
    const std::vector<uint8_t>* runs = &step.runs;
    if (step.compressed) {
        unpacked.resize(step.rawSize);
        uLongf size = step.rawSize;
        if (uncompress(unpacked.data(), &size, step.runs.data(), uLong(step.runs.size())) != Z_OK) return;
        runs = &unpacked;
    }
    SmallImage small{};
    bool smallTouched = false;
    for (size_t at = 0; at + RunHeader <= runs->size();) {
        uint32_t offset;
        uint16_t length;
        std::memcpy(&offset, runs->data() + at, 4);
        std::memcpy(&length, runs->data() + at + 4, 2);
        // The bytes from before the edit come first, so redo skips length bytes: in a run of 3,
        // undo reads from 6 and redo from 9.
        const uint8_t* bytes = runs->data() + at + RunHeader + (undo ? 0 : length);
        for (uint32_t k = 0; k < length; ++k) {
            const uint32_t where = offset + k;
            if (where < TitlesBase) {
                storeCellByte(d, where, bytes[k]);
            } else if (where < ImageEnd) {
                // Captured once, at the first byte beyond the cells, so that bytes outside the
                // runs keep their present value when restoreSmall writes the whole image.
                if (!smallTouched) small = captureSmall(d);
                smallTouched = true;
                small[where - TitlesBase] = bytes[k];
            }
        }
        at += RunHeader + 2 * size_t(length);
    }
    if (smallTouched) restoreSmall(d, small);
}

void setModified(Document& d, bool modified, DocumentChange& change)
{
    if (d.session.Modified != modified) change.parts |= ModifiedChanged;
    d.session.Modified = modified;
}

}  // namespace

struct DocumentEdit::Before {
    CellScope scope;
    // Each cell region of patterns scope.firstPattern..scope.lastPattern.
    std::array<std::vector<uint8_t>, CellRegions> cells;
    SmallImage small;
    bool modified;
    uint32_t parts;               // the saved parts declared by this scope and the scopes inside it
    CellFingerprint fingerprint;  // only with EditGuardOn

    // Takes the patterns of a further scope into the kept range. The range stays contiguous: 2..3
    // widened by 6..6 becomes 2..6, so 4 and 5 are kept and compared as well.
    void widen(const Document& d, CellScope wanted)
    {
        wanted.firstPattern = std::max(wanted.firstPattern, 0);
        wanted.lastPattern = std::min(wanted.lastPattern, MaxPatterns - 1);
        if (wanted.lastPattern < wanted.firstPattern) return;
        const CellScope old = scope;
        const bool had = old.lastPattern >= old.firstPattern;
        const CellScope merged = had ? CellScope{std::min(old.firstPattern, wanted.firstPattern),
                                                 std::max(old.lastPattern, wanted.lastPattern)}
                                     : wanted;
        // The patterns taken in now must still be as the outermost scope found them.
        if (EditGuardOn && had)
            fingerprint.expectUnchanged(d, merged.firstPattern, merged.lastPattern, old.firstPattern, old.lastPattern);
        for (int region = 0; region < CellRegions; ++region) {
            std::vector<uint8_t> next(size_t(merged.lastPattern - merged.firstPattern + 1) * PatternBytes);
            // Newly added patterns are copied as they are now, which must still be their state
            // before the edit; a nested scope therefore has to open before its patterns are
            // written.
            std::memcpy(next.data(), regionBytes(d, region) + merged.firstPattern * PatternBytes, next.size());
            // Patterns already kept hold their state from before the outer edit began.
            std::vector<uint8_t>& kept = cells[size_t(region)];
            // With 5..5 kept and 3..4 wanted, merged starts at 3 and the old bytes go to 2 *
            // PatternBytes, over the current ones just copied.
            if (had)
                std::memcpy(next.data() + size_t(old.firstPattern - merged.firstPattern) * PatternBytes, kept.data(),
                            kept.size());
            kept = std::move(next);
        }
        scope = merged;
    }
};

// A nested scope keeps no state of its own: it widens the outermost one and leaves before_ null,
// which the destructor takes as the sign to do nothing.
DocumentEdit::DocumentEdit(Document& d, CellScope cells, uint32_t parts, ModifiedRule rule) : d_(d), rule_(rule)
{
    if (DocumentEdit* outer = d.history.openEdit) {
        outer->before_->widen(d, cells);
        outer->before_->parts |= parts;
        if (rule == ModifiedRule::Set) outer->rule_ = ModifiedRule::Set;
        return;
    }
    before_ = std::make_unique<Before>(Before{CellScope::none(), {}, captureSmall(d), d.session.Modified, parts, {}});
    if (EditGuardOn) before_->fingerprint.take(d);
    before_->widen(d, cells);
    d.history.openEdit = this;
}

void DocumentEdit::setName(const char* name)
{
    // Only the pointer is kept, and the first name given stays: ToggleCell names the step before
    // editCell tries to.
    DocumentEdit* outermost = d_.history.openEdit;
    if (outermost && !outermost->name_) outermost->name_ = name;
}

DocumentEdit::~DocumentEdit()
{
    if (!before_) return;
    // Cleared before the listeners are called, so an edit or undo started by one of them is not
    // taken for part of this edit.
    d_.history.openEdit = nullptr;
    EditStep step;
    int changedCells = 0;
    const CellScope scope = before_->scope;
    if (scope.lastPattern >= scope.firstPattern)
        for (int region = 0; region < CellRegions; ++region) {
            const auto& kept = before_->cells[size_t(region)];
            appendRuns(step.runs, step.change, changedCells,
                       uint32_t(region * PatternStoreSize + scope.firstPattern * PatternBytes), kept.data(),
                       regionBytes(d_, region) + scope.firstPattern * PatternBytes, uint32_t(kept.size()));
        }
    const SmallImage after = captureSmall(d_);
    appendRuns(step.runs, step.change, changedCells, TitlesBase, before_->small.data(), after.data(), SmallSize);
    // A note and its repeat byte changing together count as two, so cellLine and cellStep are
    // given only when exactly one cell byte changed.
    if (changedCells != 1) step.change.cellLine = step.change.cellStep = -1;
    if (EditGuardOn) {
        before_->fingerprint.expectUnchanged(d_, 0, MaxPatterns - 1, scope.firstPattern, scope.lastPattern);
        expectDeclaredParts(step.change.parts, before_->parts);
    }
    // A copy, so that ModifiedChanged goes to the listeners but not into the step; replay works
    // out that bit anew.
    DocumentChange told = step.change;
    setModified(d_, rule_ == ModifiedRule::Set || before_->modified, told);
    // Without a changed byte nothing is pushed, so the steps that can be redone survive as well,
    // though Modified may still change.
    if (!step.runs.empty()) {
        step.name = name_;
        step.modifiedBefore = before_->modified;
        step.modifiedAfter = d_.session.Modified;
        compressStep(step);
        d_.history.push(std::move(step));
    }
    // Comes last, so that listeners find the step in the history and Modified up to date.
    if (told.parts != 0) d_.listeners.notify(told);
}

namespace {

bool replay(Document& d, bool undo)
{
    EditHistory& history = d.history;
    const EditStep* step = undo ? history.undoStep() : history.redoStep();
    // Refused while a scope is open: the bytes written here would otherwise be recorded as part of
    // that edit.
    if (!step || history.openEdit) return false;
    applyStep(d, *step, undo);
    DocumentChange told = step->change;
    setModified(d, undo ? step->modifiedBefore : step->modifiedAfter, told);
    // Moved before the listeners are told, so canUndo and undoName already answer for the new
    // position.
    if (undo)
        history.stepBack();
    else
        history.stepForward();
    d.listeners.notify(told);
    return true;
}

}  // namespace

bool undoEdit(Document& d) { return replay(d, true); }
bool redoEdit(Document& d) { return replay(d, false); }
bool canUndo(const Document& d) { return d.history.undoStep() != nullptr; }
bool canRedo(const Document& d) { return d.history.redoStep() != nullptr; }

const char* undoName(const Document& d)
{
    const EditStep* step = d.history.undoStep();
    return step ? step->name : nullptr;
}

const char* redoName(const Document& d)
{
    const EditStep* step = d.history.redoStep();
    return step ? step->name : nullptr;
}

void documentReplaced(Document& d)
{
    d.session.NextPatternNumber = patternsInUse(d) + 1;
    d.session.Modified = false;
    // The runs hold offsets and bytes of the former document; replayed over the new one they would
    // mix the two.
    d.history.clear();
    d.listeners.notify(DocumentChange::everything());
}

void countInFirstPattern(Document& d)
{
    setPatternsInUse(d, 1);
    documentReplaced(d);
}

void resetToNewDocument(Document& d)
{
    ClearDocument(d);
    d.values.Division = 8;
    countInFirstPattern(d);
}

// The scope closes with nothing changed: no runs, no step, but its default rule Set sets Modified.
// Inside an open edit it raises the outer rule to Set.
void markDocumentModified(Document& d) { DocumentEdit edit(d, CellScope::none(), CellsOnly); }

void setTempo(Document& d, int tempo)
{
    // Clamped as int before narrowing: 70000 becomes MaxTempo, where a bare cast to uint16_t would
    // give 4464.
    const auto value = uint16_t(std::clamp<int>(tempo, MinTempo, MaxTempo));
    if (d.values.Tempo == value) return;
    DocumentEdit edit(d, CellScope::none(), TempoChanged);
    edit.setName("Tempo");
    d.values.Tempo = value;
}

void markDocumentSaved(Document& d)
{
    d.history.markSaved();
    DocumentChange told;
    setModified(d, false, told);
    if (told.parts != 0) d.listeners.notify(told);
}

void editCell(Document& d, int pattern, int line, int step, uint8_t value)
{
    // Checked before the scope opens, so a cell out of range leaves Modified and the history
    // untouched.
    if (pattern < 0 || pattern >= MaxPatterns || line < 0 || line >= LinesPerPattern || step < 0 ||
        step >= StepsPerLine)
        return;
    // An emptied cell keeps no hidden groove: a note put there later plays as written.
    DocumentEdit edit(d, CellScope::pattern(pattern), value == 0 ? GrooveChanged : CellsOnly);
    edit.setName("Edit Cell");
    setCellAt(d, pattern, line, step, value);
    if (value == 0) resetCellGroove(d, pattern, line, step);
}

void ToggleCell(Document& d, int pattern, int line, int step)
{
    if (pattern < 0 || pattern >= MaxPatterns || line < 0 || line >= LinesPerPattern || step < 0 ||
        step >= StepsPerLine)
        return;
    // The scope editCell opens is nested in this one and adds its GrooveChanged when the cell is
    // emptied, so CellsOnly is enough here.
    DocumentEdit edit(d, CellScope::pattern(pattern), CellsOnly);
    edit.setName("Toggle Cell");
    editCell(d, pattern, line, step, cellAt(d, pattern, line, step) != 0 ? 0 : uint8_t(d.session.Loudness & 0xFF));
}
