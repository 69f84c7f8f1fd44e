#pragma once
// Start-up and shutdown of the program, callable from main and from tests and benchmarks.

#include <string>

class FrameWindow;

// Allocates the one document; false when memory runs out.
bool allocateTheDocument();
// Frees it; only after playback has stopped.
void freeTheDocument();

// Shows the boxes of the program and the library as Qt message boxes (tests record them instead).
void installQtMessageBoxes();

// Runs start-up up to the message loop: the document, the frame and its windows, the device
// check, the work file named on the command line (none when empty). Returns the frame, or
// nullptr when the program is to end.
FrameWindow* startProgram(const std::string& fileName);

// After the message loop: stops a running playback, destroys the frame, frees the blocks.
void shutDownProgram();
