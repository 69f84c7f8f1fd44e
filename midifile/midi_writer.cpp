/*
 * Builds a Standard MIDI File in memory and hands it to the file writer in one piece at the end.
 * CreateMidiFile opens the writer and lays down the header, BeginTrack appends a track chunk whose
 * length is still zero, the event functions append to the same buffer and add to the track's byte
 * count, and EndTrack puts that count into the length. A track holds a plain pointer to its file,
 * so the file must outlive it. Everything goes to the end of one buffer, so a track's events must
 * all be written before the next track begins.
 */
#include "midifile/midi_file.h"

#include "document/file_io.h"
#include "midifile/midi_encoding.h"

namespace {

// Counts what an event appended to the file since `start`.
uint32_t countEvent(MidiTrackRecord& track, size_t start)
{
    const auto written = uint32_t(track.file->output.size() - start);
    track.byteCount += written;
    return written;
}

}  // namespace

std::unique_ptr<MidiFileRecord> CreateMidiFile(const std::string& path, uint16_t format, uint16_t trackCount,
                                               uint16_t division, FileError* error, StreamUse streams)
{
    auto file = std::make_unique<MidiFileRecord>();
    file->writer = std::make_unique<FileWriter>();
    if (!file->writer->open(path, streams)) {
        if (error) *error = file->writer->error();
        return nullptr;
    }
    auto& out = file->output;
    // The 6 is the length of what follows: format, track count and division at two bytes each.
    // Only the low byte of the format is kept.
    out.insert(out.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format)});
    appendBe16(out, trackCount);
    appendBe16(out, division);
    return file;
}

std::unique_ptr<MidiTrackRecord> BeginTrack(MidiFileRecord& file)
{
    auto track = std::make_unique<MidiTrackRecord>();
    file.output.insert(file.output.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    // An offset rather than a pointer, because the buffer may move as events are appended.
    track->lengthPosition = uint32_t(file.output.size() - 4);
    track->flags = TrackOpenForWriting | TrackFirstEvent;
    track->file = &file;
    return track;
}

// Leaves out a status byte that repeats the one before it. With delta 0, the bytes 90 3C 64 and
// then 90 3C 00 at the start of a track become 00 90 3C 64 and 00 3C 00, and the byte count grows
// by 7.
uint32_t WriteChannelEvent(MidiTrackRecord& track, uint32_t delta, const uint8_t* bytes, uint16_t count)
{
    auto& event = track.file->output;
    const size_t start = event.size();
    appendVarLen(event, delta);
    // The track's state in locals: every byte stored into the file could otherwise be taken
    // to change it, and be read back from memory.
    uint8_t runningStatus = track.runningStatus;
    uint8_t flags = track.flags;
    uint16_t next = 0;
    const bool hasStatus = count > 0 && (bytes[0] & 0x80);
    // The first event writes a status even when its bytes bring none; it is then the one stored in
    // the track.
    if (flags & TrackFirstEvent) {
        if (hasStatus) runningStatus = bytes[next++];
        event.push_back(runningStatus);
        flags &= uint8_t(~TrackFirstEvent);
    } else if (hasStatus) {
        const uint8_t status = bytes[next++];
        if (status != runningStatus) {
            runningStatus = status;
            event.push_back(status);
        }
    }
    track.runningStatus = runningStatus;
    track.flags = flags;
    // A data byte with bit 7 set would be read back as a status byte.
    for (; next < count; ++next) event.push_back(bytes[next] & 0x7F);
    return countEvent(track, start);
}

uint32_t WriteMetaEvent(MidiTrackRecord& track, uint8_t type, uint32_t delta, const uint8_t* data, uint16_t length)
{
    auto& event = track.file->output;
    const size_t start = event.size();
    appendVarLen(event, delta);
    event.push_back(0xFF);
    event.push_back(type);
    appendVarLen(event, length);
    event.insert(event.end(), data, data + length);
    return countEvent(track, start);
}

void EndTrack(std::unique_ptr<MidiTrackRecord> track)
{
    // The count excludes the eight bytes of chunk name and length, as the format wants.
    if (track && (track->flags & TrackOpenForWriting))
        patchBe32(track->file->output, track->lengthPosition, track->byteCount);
}

bool CloseMidiFile(std::unique_ptr<MidiFileRecord> file, FileError* error)
{
    if (!file || !file->writer) return true;
    if (file->writer->write(file->output) && file->writer->commit()) return true;
    if (error) *error = file->writer->error();
    return false;
}
