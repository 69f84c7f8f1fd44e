#pragma once
// The numbered warnings of the program: one catalogue of texts and one routine that shows them.

#include <cstdint>
#include <string>

#include "document/document.h"

// Every warning code of the program. Core operations return them (NoWarning: nothing went
// wrong); the program shows them with ShowWarning, rvtool prints warningText.
enum Warning : uint32_t {
    NoWarning = 0,
    WarningFileNotFound = 1,
    WarningIncompatibleLibrary = 2,
    WarningNoRecordOrPlay = 3,
    WarningFileExists = 4,
    WarningTempoRange = 5,
    WarningNoSong = 6,
    WarningNoTrackBuffer = 7,
    WarningStandardKitProblem = 12,
    WarningNothingToImport = 14,
    WarningImportChannel = 15,
    WarningWrongExtension = 16,
    WarningPatternLimit = 17,
    WarningNotAWorkFile = 18,
    WarningSongFull = 19,
    WarningNoMemory = 21,
    WarningTooManyPatterns = 22,
    WarningNoFreePatterns = 23,
    WarningAppendDivision = 24,
    WarningLibraryFull = 25,
    WarningNoLibrary = 26,
    WarningLibraryMeter = 27,
    WarningNoKitFile = 28,
    WarningNoConversionKit = 29,
    WarningNoDefaultKit = 30,
    WarningGrooveDamaged = 31,
    WarningUnknownKeys = 100,
};

// A warning as a core operation returns it: the code and, for a file, "PATH: REASON".
struct WarningReport {
    Warning code = NoWarning;
    std::string detail;
    explicit operator bool() const { return code != NoWarning; }
};

constexpr const char* WarningCaption = "Tarvenoli Professional";

// The text shown for `code`; an unlisted code gives "Internal error nr." and the code.
std::string warningText(const Document& d, uint32_t code);

// Shows the warning in a box (warning icon, OK) and waits for it to be closed. Code 100 also
// clears UnknownKeyFlag.
void ShowWarning(Document& d, uint32_t code);
// The same with a detail below the text: for a file, the file's name and the system's reason.
void ShowWarning(Document& d, uint32_t code, const std::string& detail);
// Shows the report's warning with its detail, if there is one; true when one was shown.
bool ShowWarning(Document& d, const WarningReport& report);
