#pragma once
// The one way into the document. An edit applies its change inside a DocumentEdit scope; when
// the outermost scope ends, what changed becomes one undo step, Modified is set, and the
// listeners are told which parts, patterns and lines changed. Undo and redo restore the exact
// bytes (cells, titles, kit, KeyLineTable, song, Tempo, Division, BeatsPerMeasure, the pattern
// counters, KitName, the groove) and Modified as it was. Cells, kit keys and groove bytes are
// written through the same relaxed atomics the engine reads them with, so any of this may run
// while a pattern plays.

#include <cstdint>
#include <memory>

#include "document/document.h"

// Which patterns' cells (their notes and their groove bytes) an edit may change; titles, kit,
// song, values and the groove's pattern settings and seed may always change.
struct CellScope {
    int firstPattern;
    int lastPattern;  // below firstPattern: no cells
    static CellScope none() { return {0, -1}; }
    static CellScope pattern(int p) { return {p, p}; }
    static CellScope allPatterns() { return {0, MaxPatterns - 1}; }
};

enum class ModifiedRule { Set, Keep };

// The declaration of an edit that changes cells only.
constexpr uint32_t CellsOnly = 0;

// An edit declares the patterns whose cells it may change and the saved parts (ChangePart bits
// of SavedParts) it may change besides; in Debug and test builds a change beyond them stops the
// program (edit_guard.h). Nested scopes add their declarations to the outermost one.
class DocumentEdit {
public:
    DocumentEdit(Document& d, CellScope cells, uint32_t parts, ModifiedRule rule = ModifiedRule::Set);
    // An edit that may change any saved part.
    DocumentEdit(Document& d, CellScope cells, ModifiedRule rule = ModifiedRule::Set)
        : DocumentEdit(d, cells, SavedParts, rule)
    {
    }
    ~DocumentEdit();
    DocumentEdit(const DocumentEdit&) = delete;
    DocumentEdit& operator=(const DocumentEdit&) = delete;

    // Names the step this edit becomes ("Toggle Cell"; a string that lives on); the name of
    // the outermost edit that has one wins.
    void setName(const char* name);

private:
    struct Before;
    Document& d_;
    ModifiedRule rule_;
    const char* name_ = nullptr;
    std::unique_ptr<Before> before_;  // only the outermost scope keeps one
};

// Undoes / redoes one step; false when there is none.
bool undoEdit(Document& d);
bool redoEdit(Document& d);
bool canUndo(const Document& d);
bool canRedo(const Document& d);
// The name of the step an undo / a redo would take; nullptr when there is none or it has none.
const char* undoName(const Document& d);
const char* redoName(const Document& d);

// After a work file replaced the document: NextPatternNumber follows PatternsInUse, Modified
// := 0, the history is cleared and every listener rebuilds from the document.
void documentReplaced(Document& d);
// Start-up's document once the window of pattern 1 is open: PatternsInUse 1, then as
// documentReplaced.
void countInFirstPattern(Document& d);
// The "&New" command's document: ClearDocument, Division 8, pattern 1 counted in, then as
// documentReplaced.
void resetToNewDocument(Document& d);
// Sets Modified without changing anything (a cancelled auto-fill, the start of a recording).
void markDocumentModified(Document& d);
// After a successful save: Modified := 0, and undoing or redoing away from here sets it again.
void markDocumentSaved(Document& d);

// Tempo := tempo (brought into 8..350); a change of the document only when it differs.
void setTempo(Document& d, int tempo);

// --- single cells ---

// Cell (pattern, line, step) := value; an emptied cell also loses its probability, ratchet and condition.
void editCell(Document& d, int pattern, int line, int step, uint8_t value);
// An empty cell takes the low byte of Loudness, a filled one is emptied.
void ToggleCell(Document& d, int pattern, int line, int step);
