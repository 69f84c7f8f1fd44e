#pragma once
// The commands "&Open", "&Save" and "Save &As..." without their playing guard (the frame's
// dispatch checks it; AskSaveChanges saves also while playing).

#include <string>
#include <string_view>

// "&Open": asks to save changes, lets the user choose a work file and loads it.
void openDocumentCommand();
// Loads a work file chosen without the dialog (recent files, a drop, the session manager) and
// shows it; the caller has asked to save changes.
void openWorkFile(const std::string& path);
// "&Save": Save As when the document has no path; true when the document is on disk.
bool saveDocumentCommand();
// "Save &As...": true when the document was written under the chosen name.
bool saveDocumentAsCommand();

// Whether a file name ends in the work file extension (".rvx", any letter case).
bool hasWorkFileExtension(std::string_view path);
