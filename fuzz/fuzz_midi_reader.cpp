// OpenMidiFile's parsing and ReadEvent over every track of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midifile/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto file = openMidiBytes(std::vector<uint8_t>(data, data + size));
    if (!file) return 0;
    // One index past the chunks present too: it must read as an ended track.
    for (uint32_t index = 0; index <= file->chunkStarts.size(); ++index) {
        auto track = OpenTrack(*file, index);
        MidiEvent event;
        if (index == file->chunkStarts.size() && (!ReadEvent(*track, event) || event.kind != MidiNoEvent))
            __builtin_trap();
        for (int pass = 0; pass < 2; ++pass) {
            while (!ReadEvent(*track, event)) {
                if (event.kind == MidiNoEvent || event.data.size() < event.length) __builtin_trap();
            }
            RewindTrack(*track);
        }
        EndTrack(std::move(track));
    }
    CloseMidiFile(std::move(file));
    return 0;
}
