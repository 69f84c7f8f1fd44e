#pragma once
// What the files of the pattern window share.

struct Document;
class PatternWindow;

namespace pattern_window_state {

extern PatternWindow* clickActivated;  // the window that last took a client-area mouse activation
extern int cursorPattern;              // the pattern whose window shows the play cursor

int patternLength(const Document& d);

}  // namespace pattern_window_state
