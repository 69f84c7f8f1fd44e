/*
 * Turns warning codes into texts and shows them in a message box. A few texts contain numbers and
 * are built on demand, while the others come from a fixed table. The ShowWarning overloads all end
 * in the one that takes a detail, which fetches the text and opens the box. The document supplies
 * the pattern count for one text, and its unknown-key flag is cleared when that warning is shown.
 */
#include "document/warnings.h"

#include <algorithm>
#include <iterator>

#include "document/session.h"
#include "platform/message_box.h"

namespace {

// Pairs a code with its fixed text. The codes have gaps, so entries are found by comparing codes
// and not by index, and their order in the table is free.
struct WarningEntry {
    uint32_t code;
    const char* text;
};

// Texts that carry no number. Codes 17, 23 and 25 are built in warningText.
constexpr WarningEntry WarningTexts[] = {
    {WarningFileNotFound, "FILE NOT FOUND!"},
    {WarningIncompatibleLibrary, "Incompatible PELOSYN.DLL Loaded."},
    {WarningNoRecordOrPlay, "Library does not support record or play"},
    {WarningFileExists, "File already exists!"},
    {WarningTempoRange, "Tempo must be in the <8-350> range."},
    {WarningNoSong, "No SONG list is set up!"},
    {WarningNoTrackBuffer, "Cannot allocate track buffer! Free some Windows memory."},
    {WarningStandardKitProblem, "Problems on rv.std file. Configure your Drum Kit!"},
    {WarningNothingToImport, "You have to import at least 1 pattern!"},
    {WarningImportChannel, "Channel must be in the <1-16> range."},
    {WarningWrongExtension, "Tarvenoli Professional files must have *.rvx extension!"},
    {WarningNotAWorkFile, "Not a valid Tarvenoli Professional file!"},
    {WarningSongFull, "No more room for another measure."},
    {WarningNoMemory,
     "Your system is not able to allocate all the memory required by Tarvenoli Professional. "
     "Try freeing some system resource closing other running applications."},
    {WarningTooManyPatterns, "Too many Patterns in use. Please close one or more or free some system resource."},
    {WarningAppendDivision, "To append Patterns from MIDI file you must select the maximum division/beat (16)!"},
    {WarningNoLibrary, "No Library loaded."},
    {WarningLibraryMeter, "Divisions or Beat/Measure of the library file are not the same as in the working file!"},
    {WarningNoKitFile, "To set a default Drum Kit, you must before load it from an existing file on disk."},
    {WarningNoConversionKit, "No conversion Drum Kit has been assigned."},
    {WarningNoDefaultKit, "The Drum Kit default file has not been found on disk. Loading standard..."},
    {WarningGrooveDamaged,
     "The groove of this file is damaged and was not loaded. Its notes, titles, song and drum kit were loaded."},
    {WarningUnknownKeys, "You have played one or more keys not found in the instrument table. Please verify!"},
};

}  // namespace

std::string warningText(const Document& d, uint32_t code)
{
    switch (code) {
        case WarningPatternLimit:
            return "Maximum allowed pattern are:" + std::to_string(MaxPatterns);
        case WarningNoFreePatterns:
            // The count is taken at the moment of the call: with 97 of the 100 patterns in use the
            // text says 3.
            return "You have only " + std::to_string(MaxPatterns - patternsInUse(d)) + " free Patterns!";
        case WarningLibraryFull:
            return "Your file has already filled " + std::to_string(MaxPatterns) +
                   " patterns. No room to work with Librarian!";
        default:
            break;
    }
    const auto* found = std::find_if(std::begin(WarningTexts), std::end(WarningTexts),
                                     [code](const WarningEntry& entry) { return entry.code == code; });
    if (found != std::end(WarningTexts)) return found->text;
    // Reached by any code with neither a built text nor a table entry. NoWarning is one of them
    // and would read "Internal error nr.0", so callers have to test for it before asking for a
    // text.
    return "Internal error nr." + std::to_string(code);
}

void ShowWarning(Document& d, uint32_t code) { ShowWarning(d, code, std::string()); }

void ShowWarning(Document& d, uint32_t code, const std::string& detail)
{
    const std::string text = warningText(d, code);
    // Cleared before the box opens: if the flag is set again while the box waits, that newer
    // setting survives.
    if (code == WarningUnknownKeys) setUnknownKeyFlag(d, false);
    platform::showMessageBox(
        {text, WarningCaption, platform::MessageIcon::Warning, platform::MessageButtons::Ok, detail});
}

bool ShowWarning(Document& d, const WarningReport& report)
{
    // Only the code decides: a report with a detail but NoWarning shows nothing. This lets a
    // caller pass on the result of a load or save without testing it first.
    if (!report) return false;
    ShowWarning(d, report.code, report.detail);
    return true;
}
