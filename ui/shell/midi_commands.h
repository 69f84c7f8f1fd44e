#pragma once
// Command 110, "MIDI File Import": the import dialogs, then the document as the import left it.
// The import, its purge of empty patterns and its counting in are one step of the document.

#include <string>

class QWidget;

// After AskSaveChanges allowed it: the file chooser, then the IMPORT dialog and the import.
void importMidiFileCommand(QWidget* frame);
// The same for a file the user gave without the chooser (dropped on the frame).
void importMidiFileOf(QWidget* frame, const std::string& path);
