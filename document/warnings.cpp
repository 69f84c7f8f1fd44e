#include "document/warnings.h"

#include <algorithm>
#include <iterator>

#include "platform/message_box.h"

namespace {

struct WarningEntry {
    uint32_t code;
    const char* text;
};

// Texts that carry no number. Codes 17, 23 and 25 are built in warningText.
constexpr WarningEntry WarningTexts[] = {
    {1, "FILE NOT FOUND!"},
    {2, "Incompatible PELOSYN.DLL Loaded."},
    {3, "Library does not support record or play"},
    {4, "File already exists!"},
    {5, "Tempo must be in the <8-350> range."},
    {6, "No SONG list is set up!"},
    {7, "Cannot allocate track buffer! Free some Windows memory."},
    {12, "Problems on rv.std file. Configure your Drum Kit!"},
    {14, "You have to import at least 1 pattern!"},
    {15, "Channel must be in the <1-16> range."},
    {16, "Tarvenoli Professional files must have *.rvx extension!"},
    {18, "Not a valid Tarvenoli Professional file!"},
    {19, "No more room for another measure."},
    {21, "Your system is not able to allocate all the memory required by Tarvenoli Professional. "
         "Try freeing some system resource closing other running applications."},
    {22, "Too many Patterns in use. Please close one or more or free some system resource."},
    {24, "To append Patterns from MIDI file you must select the maximum division/beat (16)!"},
    {26, "No Library loaded."},
    {27, "Divisions or Beat/Measure of the library file are not the same as in the working file!"},
    {28, "To set a default Drum Kit, you must before load it from an existing file on disk."},
    {29, "No conversion Drum Kit has been assigned."},
    {30, "The Drum Kit default file has not been found on disk. Loading standard..."},
    {100, "You have played one or more keys not found in the instrument table. Please verify!"},
};

}  // namespace

std::string warningText(const Document& d, uint32_t code)
{
    switch (code) {
    case 17:
        return "Maximum allowed pattern are:" + std::to_string(MaxPatterns);
    case 23:
        return "You have only " + std::to_string(MaxPatterns - patternsInUse(d)) + " free Patterns!";
    case 25:
        return "Your file has already filled " + std::to_string(MaxPatterns) +
               " patterns. No room to work with Librarian!";
    default:
        break;
    }
    const auto* found = std::find_if(std::begin(WarningTexts), std::end(WarningTexts),
                                     [code](const WarningEntry& entry) { return entry.code == code; });
    if (found != std::end(WarningTexts))
        return found->text;
    return "Internal error nr." + std::to_string(code);
}

void ShowWarning(Document& d, uint32_t code) { ShowWarning(d, code, std::string()); }

void ShowWarning(Document& d, uint32_t code, const std::string& detail)
{
    const std::string text = warningText(d, code);
    if (code == WarningUnknownKeys)
        d.state.UnknownKeyFlag = false;
    platform::showMessageBox(
        {text, WarningCaption, platform::MessageIcon::Warning, platform::MessageButtons::Ok, detail});
}
