#pragma once
// Kit files (".kbr" and the standard "rv.std"): the 312 bytes of a DrumKit, nothing else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "document/document.h"
#include "document/file_io.h"
#include "document/warnings.h"

constexpr size_t KitFileSize = sizeof(DrumKit);  // 312

// The kit that `bytes` hold as a kit file, or none with the reason in `problem`. A kit file is
// exactly 312 bytes, each name is printable text (Latin-1) up to its NUL or the end of its field,
// and each key is a MIDI key (0..127); a name with no NUL is ended as sanitizeKit does.
std::optional<DrumKit> parseKitFile(std::span<const uint8_t> bytes, std::string& problem);
// The kit file at `path`, read and checked; none with the reason in `error` (otherKind set when
// the file was read but is no kit file).
std::optional<DrumKit> readKitFile(const std::string& path, FileError& error);

// Lays up to 312 bytes over `kit` (a short input leaves the rest of the kit as it was), then
// makes the values safe as sanitizeKit does.
void overlayKitBytes(DrumKit& kit, std::span<const uint8_t> bytes);

// A copy of the document's kit (keys read as the engine sees them).
DrumKit currentKit(const Document& d);
// Puts `kit` into the document's DrumKit; keys go through setKitKey because the engine reads them.
void installKit(Document& d, const DrumKit& kit);
// The kit as it lies in a kit file.
std::array<uint8_t, KitFileSize> kitFileBytes(const DrumKit& kit);

// Reads the kit file into the DrumKit, rebuilds the KeyLineTable, KitName := the file's name,
// Modified := 1; NoWarning. A file that cannot be read or is no kit file (readKitFile): warning
// 1 with the path and the reason, the kit is unchanged.
WarningReport LoadKitFile(Document& d, const std::string& path);
// The drum kit window's edits of one line's record. The name is cut to 9 characters; a key
// from 35 to 97 also points its KeyLineTable entry at the line (the table is not rebuilt).
void renameInstrument(Document& d, int record, std::string_view name);
void setInstrumentKey(Document& d, int record, uint16_t key);

// Writes the DrumKit; on success KitName := the file's name, NoWarning. A file that cannot be
// written: warning 1, any previous file is untouched.
WarningReport SaveKitFile(Document& d, const std::string& path);
