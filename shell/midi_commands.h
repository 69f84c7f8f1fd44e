#pragma once
// Command 110, "MIDI File Import": the import dialogs, then the document as the import left it.

class QWidget;

// After AskSaveChanges allowed it. The import, its purge of empty patterns and its counting in
// are one step of the document.
void importMidiFileCommand(QWidget* frame);
