#pragma once
// The undo history: a line of steps, each holding only the bytes its edit changed (before and
// after, as runs over the document image, zlib-compressed when large).
// Bounded: at most MaxSteps steps and MaxBytes bytes of runs; the oldest steps go first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "document/document_change.h"

class DocumentEdit;

struct EditStep {
    DocumentChange change;
    const char* name = nullptr;  // what the edit did ("Toggle Cell"), for the Undo and Redo items
    std::vector<uint8_t> runs;   // see document_edit.cpp for the layout
    uint32_t rawSize = 0;        // size of the runs before compression
    bool compressed = false;
    bool modifiedBefore = false;
    bool modifiedAfter = false;

    size_t memoryBytes() const { return sizeof(EditStep) + runs.capacity(); }
};

class EditHistory {
public:
    static constexpr size_t MaxSteps = 1000;
    static constexpr size_t MaxBytes = size_t(32) << 20;

    // Drops the steps that could be redone, appends `step`, then drops the oldest steps while
    // a bound is exceeded (never the new one).
    void push(EditStep step);
    // The step an undo takes back / a redo does again; nullptr when there is none.
    const EditStep* undoStep() const { return applied_ > 0 ? &steps_[applied_ - 1] : nullptr; }
    const EditStep* redoStep() const { return applied_ < steps_.size() ? &steps_[applied_] : nullptr; }
    void stepBack() { --applied_; }
    void stepForward() { ++applied_; }
    void clear();
    // The document as it is now is the one on disk: Modified is clear here and set anywhere else.
    void markSaved();

    size_t steps() const { return steps_.size(); }
    size_t memoryBytes() const { return sizeof(*this) + bytes_; }

    // The outermost DocumentEdit scope while one is open: an edit inside it is part of its step.
    DocumentEdit* openEdit = nullptr;

private:
    std::deque<EditStep> steps_;
    size_t applied_ = 0;  // steps_[0, applied_) are done, the rest can be redone
    size_t bytes_ = 0;
};
