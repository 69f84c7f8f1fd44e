#pragma once
// Files dropped on the frame: a work file (.rvx) opens as with "&Open", a MIDI file (.mid,
// .midi) starts "&Import MIDI file..." with it; either asks to save changes first.

#include <optional>
#include <string>

class QMimeData;

enum class DroppedFileKind { WorkFile, MidiFile };
struct DroppedFile {
    DroppedFileKind kind;
    std::string path;
};

// The first local file of the drag that the frame can take, or nothing.
std::optional<DroppedFile> droppableFile(const QMimeData* data);
// Opens or imports it, under the guards of the command it stands for.
void takeDroppedFile(const DroppedFile& file);
