#pragma once
// Writes of the document's groove block for document/'s operations, each through the relaxed
// atomics the engine reads the block with. A byte that keeps its value is not written, so a
// groove-free pattern cleared again leaves its pages untouched.

#include <atomic>

#include "document/document.h"

template <typename T>
void storeGroove(T& field, T value)
{
    std::atomic_ref<T> shared(field);
    if (shared.load(std::memory_order_relaxed) != value) shared.store(value, std::memory_order_relaxed);
}

// The cell plays as written: probability 100 %, one hit, every loop.
void resetCellGroove(Document& d, int pattern, int line, int step);
// Cell (pattern, toLine, toStep) takes the groove bytes of (pattern, fromLine, fromStep).
void copyCellGroove(Document& d, int pattern, int fromLine, int fromStep, int toLine, int toStep);
// Line `to` takes the offset, mute and solo of line `from` and the groove of its 64 cells.
void copyLineGroove(Document& d, int pattern, int from, int to);
// The line's offset, mute, solo and cells back to no groove.
void clearLineGroove(Document& d, int pattern, int line);
// The pattern's settings and every cell back to no groove.
void clearPatternGroove(Document& d, int pattern);
// Pattern `to` takes the settings and cell groove of pattern `from` of `groove` (the document's
// own block or another's).
void copyPatternGroove(Document& d, const engine::GrooveBlock& groove, int from, int to);
// The whole block := `groove` (the seed too).
void assignGroove(Document& d, const engine::GrooveBlock& groove);
// No groove anywhere, and seed 0: as a new document starts.
void clearAllGroove(Document& d);
