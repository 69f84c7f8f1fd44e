/*
 * Parses Standard MIDI data held in memory and hands out its events one at a time. Opening checks
 * the header and notes once where each chunk starts; a track then takes its bounds from that list
 * and keeps a cursor that each successful read moves on. The end flag is sticky: once set, further
 * reads give blank events until the track is rewound. A track points at its file record, so the
 * record must outlive it.
 */
#include "midifile/midi_file.h"

#include <algorithm>
#include <cstring>

#include "document/byte_reader.h"
#include "document/file_io.h"

namespace {

constexpr size_t ChunkHeaderBytes = 8;  // id and length
constexpr const char* NotMidi = "Not a Standard MIDI File";

bool startsWithHeaderChunk(std::span<const uint8_t> head)
{
    return head.size() >= 4 && std::memcmp(head.data(), "MThd", 4) == 0;
}
constexpr FileSignature MidiSignature{4, startsWithHeaderChunk, NotMidi};

// The start of each chunk up to the stated track count, found once by skipping chunk lengths.
// A chunk whose header is whole counts, even when its length runs past the end.
void locateChunks(MidiFileRecord& file)
{
    ByteReader reader(file.data);
    while (file.chunkStarts.size() < file.trackCount) {
        // Starts are offsets into `data`, which begins after the header chunk, not into the whole
        // file.
        const size_t at = reader.position();
        const auto length = reader.skip(4) ? reader.u32be() : std::nullopt;
        if (!length) return;
        file.chunkStarts.push_back(at);
        if (!reader.skip(*length)) return;
    }
}

// Always returns true, so a reader can return its result directly. The event is blanked so that
// nothing of the previous one is taken for new data.
bool endTrack(MidiTrackRecord& track, MidiEvent& event)
{
    track.flags |= TrackEndReached;
    track.cursor = track.chunkEnd;
    event = MidiEvent{};
    return true;
}

// The header of `all`, which the file's record owns; none when it is no MIDI file.
std::unique_ptr<MidiFileRecord> openRecord(std::unique_ptr<MidiFileRecord> file, std::span<const uint8_t> all)
{
    ByteReader header(all);
    const auto id = header.bytes(4);
    const auto length = header.u32be();
    const auto format = header.u16be();
    const auto tracks = header.u16be();
    const auto division = header.u16be();
    // Testing the last field covers the earlier ones: had any of them run out of bytes, too few
    // would be left for this one.
    if (!division || !startsWithHeaderChunk(*id)) return nullptr;
    std::memcpy(file->chunkId, id->data(), 4);
    file->headerLength = *length;
    file->format = *format;
    file->trackCount = *tracks;
    file->division = *division;
    // A longer header chunk carries later extensions; the tracks follow the whole of it.
    const uint64_t dataStart = ChunkHeaderBytes + std::max<uint64_t>(file->headerLength, 6);
    // A stated length of 6 puts the tracks at byte 14, a length of 10 at byte 18. The clamp keeps
    // the offset valid for subspan when the header claims more than the file holds.
    file->data = all.subspan(size_t(std::min<uint64_t>(dataStart, all.size())));
    locateChunks(*file);
    return file;
}

}  // namespace

std::unique_ptr<MidiFileRecord> OpenMidiBytes(std::vector<uint8_t> bytes)
{
    auto file = std::make_unique<MidiFileRecord>();
    file->bytes = std::move(bytes);
    // Taken after the bytes have moved into the record; moving the unique_ptr later leaves the
    // record, and so this view, in place.
    const std::span<const uint8_t> all(file->bytes);
    return openRecord(std::move(file), all);
}

std::unique_ptr<MidiFileRecord> OpenMidiFile(const std::string& path, FileError* error, StreamUse streams,
                                             size_t maxSize)
{
    FileError failure;
    auto bytes = readWholeFileBytes(path, maxSize, failure, streams, &MidiSignature);
    if (!bytes) {
        if (error) *error = failure;
        return nullptr;
    }
    auto file = std::make_unique<MidiFileRecord>();
    file->fileBytes = std::move(*bytes);
    const auto all = file->fileBytes.view();
    auto record = openRecord(std::move(file), all);
    // Reached when the file was read but its 14 header bytes are incomplete or do not start with
    // the right id.
    if (!record && error) *error = FileError{path, 0, NotMidi, true};
    return record;
}

std::unique_ptr<MidiTrackRecord> OpenTrack(MidiFileRecord& file, uint32_t index)
{
    auto track = std::make_unique<MidiTrackRecord>();
    track->file = &file;
    const size_t size = file.data.size();
    if (index < file.chunkStarts.size()) {
        track->chunk = file.chunkStarts[index];
        ByteReader header(file.data);  // the chunk's whole header is there (locateChunks)
        header.seek(track->chunk + 4);
        track->byteCount = header.u32be().value_or(0);
        // Summed in 64 bits and cut to the data: a chunk at 0 that states 100 bytes in 50 bytes of
        // data ends at 50.
        track->chunkEnd =
            size_t(std::min<uint64_t>(track->chunk + ChunkHeaderBytes + uint64_t(track->byteCount), size));
        RewindTrack(*track);
    } else {
        // An index without a chunk gives a track that has already ended, not a null pointer.
        track->chunk = track->chunkEnd = track->cursor = size;
        track->flags = TrackEndReached;
    }
    return track;
}

void RewindTrack(MidiTrackRecord& track)
{
    if (track.flags & TrackOpenForWriting) return;
    track.cursor = std::min(track.chunk + ChunkHeaderBytes, track.chunkEnd);
    track.flags = uint8_t((track.flags & ~(TrackEndReached | TrackOpenForWriting)) | TrackFirstEvent);
    // Running status is reset to a note-on with two data bytes, so nothing carries over from an
    // earlier pass.
    track.runningStatus = 0x90;
    track.runningDataCount = 2;
}

std::optional<uint32_t> ReadVarLen(MidiTrackRecord& track)
{
    // The view stops at the chunk's end, so a quantity cannot run on into the next chunk. The
    // cursor stays put on failure.
    ByteReader reader(track.file->data.first(track.chunkEnd));
    if (!reader.seek(track.cursor)) return std::nullopt;
    auto value = reader.vlq();
    if (value) track.cursor = reader.position();
    return value;
}

namespace {

// A meta event (0xFF type length data) or a SysEx event (0xF0 or 0xF7, length, data), its first
// byte already read.
bool readLongEvent(MidiTrackRecord& track, ByteReader& reader, uint8_t first, uint32_t delta, MidiEvent& event)
{
    // A SysEx event keeps its first byte as status; a meta event replaces it with its type.
    std::optional<uint8_t> type = first;
    if (first == 0xFF) type = reader.u8();
    const auto length = type ? reader.vlq() : std::nullopt;
    const auto bytes = length ? reader.bytes(*length) : std::nullopt;
    if (!bytes) return endTrack(track, event);
    event.kind = first == 0xFF ? MidiMetaEvent : MidiSysExEvent;
    event.delta = delta;
    event.status = *type;
    event.data = *bytes;
    // Saturates while `data` keeps its full size: 70000 bytes give a length of 65535.
    event.length = uint16_t(std::min<size_t>(bytes->size(), 0xFFFF));
    // The end event itself is still delivered filled in, together with the result true.
    if (first == 0xFF && event.status == MetaEndOfTrack) track.flags |= TrackEndReached;
    track.cursor = reader.position();
    return (track.flags & TrackEndReached) != 0;
}

}  // namespace

bool ReadAnyEvent(MidiTrackRecord& track, MidiEvent& event)
{
    if (track.flags & TrackEndReached) return endTrack(track, event);
    ByteReader reader(track.file->data.first(track.chunkEnd));
    if (!reader.seek(track.cursor)) return endTrack(track, event);
    track.eventStart = track.cursor;
    // Channel events are tried first; after a refusal the reader must still stand at the delta,
    // which is read next.
    if (ReadChannelEventAt(reader, track.runningStatus, track.runningDataCount, event)) {
        track.cursor = reader.position();
        return false;  // only an end-of-track meta event ends a track that reads on
    }
    const auto delta = reader.vlq();
    const auto first = delta ? reader.u8() : std::nullopt;
    if (!first || !IsLongEventByte(*first)) return endTrack(track, event);
    return readLongEvent(track, reader, *first, *delta, event);
}
