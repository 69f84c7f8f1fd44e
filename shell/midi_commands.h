#pragma once
// "&Import MIDI file..." for a file the user gave without the chooser (dropped on the frame).

#include <string>

class QWidget;

// The IMPORT dialog and the import of that file; the caller has asked to save changes.
void importMidiFileOf(QWidget* frame, const std::string& path);
