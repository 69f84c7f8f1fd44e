#pragma once
// The kit loaded at start-up: the kit file named in the settings ("Drum Kit": "Default" and
// "Name"), or the standard kit "rv.std".

#include <string>
#include <vector>

#include "document/document.h"
#include "document/warnings.h"

inline constexpr const char* StandardKitName = "standard";
inline constexpr const char* StandardKitFile = "rv.std";

// Where "rv.std" is looked for, in order: the data folders (dataFolders()); never the current
// folder, so what a program sounds like does not depend on where it was started.
std::vector<std::string> standardKitFolders();

// Reads the default kit into the DrumKit and rebuilds the KeyLineTable. KitName := the settings
// value "Name"; without a "Drum Kit" key the standard kit is the default and KitName is
// "standard". A default file that is missing or no kit file adds warning 30 to `warnings` and
// gives the standard kit; a standard kit that is missing or no kit file adds warning 12. The
// caller shows them in their order. Gives 1 when a kit was read, 0 when the DrumKit was left as
// it was. Start-up runs InitDocument in either case.
int LoadDefaultKit(Document& d, std::vector<WarningReport>& warnings);
// The same, looking for "rv.std" in the given folders only.
int LoadDefaultKit(Document& d, const std::vector<std::string>& kitFolders, std::vector<WarningReport>& warnings);
