#pragma once
// Where unsaved changes go when the program is told to end outside a session (SIGTERM from a
// shutdown or logout script): a work file in the user's state folder (see userStateFolder),
// which the next start offers to restore.

#include <string>

#include "document/document.h"
#include "document/warnings.h"

// The recovery file's path; empty when there is no state folder.
std::string recoveryFilePath();
bool recoveryFileExists();
// Writes the document there (the folder is made when missing); Modified is left alone.
WarningReport saveRecoveryFile(Document& d);
// The recovery file as the document: untitled and Modified, so that nothing is lost until it is
// saved; the file goes once it is the document. On a failure both stay as they were.
// A damaged groove block is ignored: `notice` (when given) gets its warning.
WarningReport restoreRecoveryFile(Document& d, WarningReport* notice = nullptr);
// Removes it (declined at start-up).
void discardRecoveryFile();
