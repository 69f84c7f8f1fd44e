/*
 * Keeps the undo line as a deque whose first applied_ steps are done, adjusting the running total
 * bytes_ as steps come and go.
 */
#include "document/edit_history.h"

void EditHistory::push(EditStep step)
{
    while (steps_.size() > applied_) {
        bytes_ -= steps_.back().memoryBytes();
        steps_.pop_back();
    }
    bytes_ += step.memoryBytes();
    steps_.push_back(std::move(step));
    ++applied_;
    while (steps_.size() > 1 && (steps_.size() > MaxSteps || bytes_ > MaxBytes)) {
        bytes_ -= steps_.front().memoryBytes();
        steps_.pop_front();
        --applied_;
    }
}

void EditHistory::clear()
{
    steps_.clear();
    applied_ = 0;
    bytes_ = 0;
}

void EditHistory::markSaved()
{
    // The state at applied_ lies between two steps, so the flags on both sides of it are cleared.
    for (EditStep& step : steps_) step.modifiedBefore = step.modifiedAfter = true;
    if (applied_ > 0) steps_[applied_ - 1].modifiedAfter = false;
    if (applied_ < steps_.size()) steps_[applied_].modifiedBefore = false;
}
