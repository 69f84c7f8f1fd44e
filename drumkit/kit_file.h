#pragma once
// Kit files (".kbr" and the standard "rv.std"): the 312 bytes of a DrumKit, nothing else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "document/document.h"
#include "document/warnings.h"

constexpr size_t KitFileSize = sizeof(DrumKit);  // 312
constexpr uint16_t MaxKitKey = 127;

// Lays up to 312 bytes over `kit` (a short input leaves the rest of the kit as it was), then
// makes the values safe as sanitizeKit does.
void overlayKitBytes(DrumKit& kit, std::span<const uint8_t> bytes);
// Keys above 127 become 127; a name with no NUL in its 10 bytes is ended in the last one.
void sanitizeKit(DrumKit& kit);

// A copy of the document's kit (keys read as the engine sees them).
DrumKit currentKit(const Document& d);
// Puts `kit` into the document's DrumKit; keys go through setKitKey because the engine reads them.
void installKit(Document& d, const DrumKit& kit);
// The kit as it lies in a kit file.
std::array<uint8_t, KitFileSize> kitFileBytes(const DrumKit& kit);

// Reads the kit file into the DrumKit (as far as the file goes), rebuilds the KeyLineTable,
// KitName := the file's name, Modified := 1; NoWarning. A file that cannot be read: warning 1,
// the kit is unchanged.
WarningReport LoadKitFile(Document& d, const std::string& path);
// The drum kit window's edits of one line's record. The name is cut to 9 characters; a key
// from 35 to 97 also points its KeyLineTable entry at the line (the table is not rebuilt).
void renameInstrument(Document& d, int record, std::string_view name);
void setInstrumentKey(Document& d, int record, uint16_t key);

// Writes the DrumKit; on success KitName := the file's name, NoWarning. A file that cannot be
// written: warning 1, any previous file is untouched.
WarningReport SaveKitFile(Document& d, const std::string& path);
