#pragma once
// MIDI file import: every measure of the file within the chosen range becomes one pattern of
// 16 steps a beat; each note-on of the chosen channel a cell in the line the KeyLineTable gives
// for its key. The settings and the answer for keys no line has come from the caller (the
// IMPORT dialog and the unknown-key question, or rvtool), so both share this code.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/file_io.h"
#include "document/warnings.h"

struct MidiFileRecord;

struct ImportSettings {
    uint32_t ImportFrom = 0;     // first measure, 1-based
    uint32_t ImportTo = 0;       // last measure
    uint32_t ChannelFilter = 0;  // 1..16
    bool AppendMode = false;
};

// Asked once per import for a key no line has: the line (0..24) its notes go to. Any other
// answer skips the key for the rest of the import, as "Cancel" does.
using UnknownKeyAnswer = std::function<int(int key)>;

// The checks of the IMPORT dialog's "Ok", in its order: NoWarning when the settings are
// accepted, otherwise the warning (14, 23 or 15) that keeps the dialog open.
Warning importSettingsWarning(const Document& d, const ImportSettings& settings);

// Reads the file into the document (the import after its dialogs). Gives NoWarning on success;
// warning 1 (missing, not a MIDI file, or a time division it cannot use) or warning 24 (append
// while Division is below 16) leaves the document exactly as it was.
// With StreamUse::Accept, "-" reads the file from stdin.
WarningReport ImportMidiFile(Document& d, const std::string& path, const ImportSettings& settings,
                             const UnknownKeyAnswer& lineOfUnknownKey, StreamUse streams = StreamUse::Refuse);
// The same over a file already opened.
WarningReport importMidiRecord(Document& d, MidiFileRecord& file, const ImportSettings& settings,
                               const UnknownKeyAnswer& lineOfUnknownKey);

// A MIDI file read once for an import whose questions come first: its keys are listed from it,
// then it is imported. `file` is null, with the reason in `error`, when it could not be read.
struct MidiImportSource {
    std::string path;
    std::shared_ptr<MidiFileRecord> file;
    FileError error;
};
MidiImportSource openMidiImport(const std::string& path, StreamUse streams = StreamUse::Refuse);
// ImportMidiFile over a file already read.
WarningReport importMidiSource(Document& d, const MidiImportSource& source, const ImportSettings& settings,
                               const UnknownKeyAnswer& lineOfUnknownKey);

// The keys the import of the file with these settings would ask about, in the order it meets
// them, each once, so that the questions can all be answered before the import changes
// anything. Empty when the import would refuse the file or could not read it.
std::vector<int> unknownImportKeys(const Document& d, const MidiImportSource& source, const ImportSettings& settings);
// The same over a file already opened.
std::vector<int> unknownImportKeysOfRecord(const Document& d, MidiFileRecord& file, const ImportSettings& settings);

// The document part of what follows a successful import: the reserved patterns are counted in,
// the empty ones purged, Modified set. The caller closes the pattern windows before and opens
// the window of pattern 1 after, and hands Tempo and Division to the control bar and engine.
void finishMidiImport(Document& d, const ImportSettings& settings);
