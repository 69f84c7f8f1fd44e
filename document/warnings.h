#pragma once
// The numbered warnings of the program: one catalogue of texts and one routine that shows them.

#include <cstdint>
#include <string>

#include "document/document.h"

// Codes raised by the document core and its neighbours.
constexpr uint32_t WarningFileNotFound = 1;
constexpr uint32_t WarningNoSong = 6;
constexpr uint32_t WarningPatternLimit = 17;
constexpr uint32_t WarningNotAWorkFile = 18;
constexpr uint32_t WarningSongFull = 19;
constexpr uint32_t WarningUnknownKeys = 100;

constexpr const char* WarningCaption = "Tarvenoli Professional";

// The text shown for `code`; an unlisted code gives "Internal error nr." and the code.
std::string warningText(const Document& d, uint32_t code);

// Shows the warning in a box (warning icon, OK) and waits for it to be closed. Code 100 also
// clears UnknownKeyFlag.
void ShowWarning(Document& d, uint32_t code);
// The same with a detail below the text: for a file, the file's name and the system's reason.
void ShowWarning(Document& d, uint32_t code, const std::string& detail);
