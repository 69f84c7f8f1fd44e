#pragma once
// Standard MIDI Files chunk by chunk: the writer (header, tracks with running status, meta
// events, patched track lengths) and the reader (the whole file in memory, any track chunk
// walked event by event). Both share MidiFileRecord and MidiTrackRecord.
//
// A written file is assembled in memory and lands on disk only in CloseMidiFile, through the
// file layer's writer, so a failed write never leaves half a file in place of an old one.
// The reader never reads past the file's bytes or past the chunk of the track it walks.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/byte_reader.h"
#include "document/file_io.h"

struct MidiFileRecord {
    uint32_t headerLength = 0;  // reader: the header chunk's length field
    char chunkId[4] = {};       // reader: the first four bytes of the file
    uint16_t format = 0;
    uint16_t trackCount = 0;
    uint16_t division = 0;
    // Writer: the target, opened when the file is created, and the file's bytes so far.
    std::unique_ptr<FileWriter> writer;
    std::vector<uint8_t> output;
    // Reader: the whole file (bytes given in memory, or fileBytes as read from disk), the part
    // after the header chunk, and where its chunks start.
    std::vector<uint8_t> bytes;
    FileBytes fileBytes;
    std::span<const uint8_t> data;
    std::vector<size_t> chunkStarts;
};

constexpr uint8_t TrackEndReached = 0x01;
constexpr uint8_t TrackOpenForWriting = 0x02;
constexpr uint8_t TrackFirstEvent = 0x04;

struct MidiTrackRecord {
    size_t cursor = 0;            // reader: next byte to parse, as an offset into the file's data
    size_t eventStart = 0;        // reader: first byte (delta time) of the event last read
    size_t chunk = 0;             // reader: offset of the chunk's id inside the file's data
    size_t chunkEnd = 0;          // reader: first offset past the chunk's bytes that are present
    uint32_t byteCount = 0;       // writer: bytes written into the chunk; reader: its length field
    uint32_t lengthPosition = 0;  // writer: offset of the chunk's length field in the file
    MidiFileRecord* file = nullptr;
    uint8_t runningStatus = 0x90;
    uint8_t runningDataCount = 2;
    uint8_t flags = 0;
};

constexpr uint8_t MidiChannelEvent = 0x80;
constexpr uint8_t MidiSysExEvent = 0xF0;
constexpr uint8_t MidiMetaEvent = 0xFF;
constexpr uint8_t MidiNoEvent = 0x00;  // the track ended without a complete event
constexpr uint8_t MetaEndOfTrack = 0x2F;
constexpr uint8_t MetaSetTempo = 0x51;
constexpr uint8_t MetaTimeSignature = 0x58;

struct MidiEvent {
    uint8_t kind = MidiNoEvent;
    uint32_t delta = 0;
    uint8_t status = 0;
    std::span<const uint8_t> data;  // the event's data bytes, in the file's bytes
    uint16_t length = 0;            // data bytes, cut to 16 bits (data holds all of them)
};

// Data bytes of a channel event by bits 4-6 of its status byte.
inline constexpr uint8_t ChannelDataBytes[8] = {2, 2, 2, 2, 1, 1, 2, 0};

// The table two bits an entry in one constant: a shift instead of a load in the reader's inner
// loop, where every event waits for the one before it.
inline constexpr uint32_t PackedChannelDataBytes = [] {
    uint32_t packed = 0;
    for (int i = 0; i < 8; ++i) packed |= uint32_t(ChannelDataBytes[i]) << (2 * i);
    return packed;
}();

// Data bytes of a channel event by its status byte.
inline uint8_t DataByteCount(uint8_t status) { return uint8_t(PackedChannelDataBytes >> ((status >> 3) & 0x0E) & 3); }

// The first byte of a meta event (0xFF) or a SysEx event (0xF0, 0xF7); any other byte starts a
// channel event or is its running-status data.
inline bool IsLongEventByte(uint8_t b) { return b == 0xF0 || b == 0xF7 || b == 0xFF; }

// --- writer ---

// A record whose header chunk is written; none, with the reason in `error`, when the target
// cannot be written.
std::unique_ptr<MidiFileRecord> CreateMidiFile(const std::string& path, uint16_t format, uint16_t trackCount,
                                               uint16_t division, FileError* error = nullptr,
                                               StreamUse streams = StreamUse::Refuse);
std::unique_ptr<MidiTrackRecord> BeginTrack(MidiFileRecord& file);
// Writes a channel event with running status; gives the number of bytes written.
uint32_t WriteChannelEvent(MidiTrackRecord& track, uint32_t delta, const uint8_t* bytes, uint16_t count);
uint32_t WriteMetaEvent(MidiTrackRecord& track, uint8_t type, uint32_t delta, const uint8_t* data, uint16_t length);
// Patches the length of a written track; releases a reading track without writing.
void EndTrack(std::unique_ptr<MidiTrackRecord> track);
// Writer: true when every byte now stands in the file, else false with the reason in `error`.
// Reader: releases the file (true).
bool CloseMidiFile(std::unique_ptr<MidiFileRecord> file, FileError* error = nullptr);

// --- reader ---

// The largest MIDI file read: far above any song of drum patterns, small enough to hold.
constexpr size_t MaxMidiFileSize = size_t(64) << 20;

// None, with the reason in `error`, when the file cannot be read, is larger than maxSize, or does
// not start with "MThd" (a stream is refused after those four bytes).
std::unique_ptr<MidiFileRecord> OpenMidiFile(const std::string& path, FileError* error = nullptr,
                                             StreamUse streams = StreamUse::Refuse, size_t maxSize = MaxMidiFileSize);
// The same over bytes already in memory.
std::unique_ptr<MidiFileRecord> OpenMidiBytes(std::vector<uint8_t> bytes);
// Track `index`; a chunk that is not there gives a track that has already ended.
std::unique_ptr<MidiTrackRecord> OpenTrack(MidiFileRecord& file, uint32_t index);
void RewindTrack(MidiTrackRecord& track);
// Reads the next event; gives true once the track has ended. A track ends at its end-of-track
// event, and also where its chunk ends or an event is cut short (then the event is MidiNoEvent).
[[gnu::always_inline]] inline bool ReadEvent(MidiTrackRecord& track, MidiEvent& event);
// ReadEvent for every kind of event and every end of a track, out of line.
bool ReadAnyEvent(MidiTrackRecord& track, MidiEvent& event);
// The VLQ at the cursor (at most 4 bytes); none, with the cursor unmoved, when it is broken.
std::optional<uint32_t> ReadVarLen(MidiTrackRecord& track);

// A channel event at the reader's position: its delta time, then a status byte or, under running
// status, its first data byte. False, with the reader and the running status unchanged, for an
// event of another kind or one the chunk cuts short. Always inlined: it is the whole inner loop of
// reading a large file.
[[gnu::always_inline]] inline bool ReadChannelEventAt(ByteReader& reader, uint8_t& runningStatus,
                                                      uint8_t& runningDataCount, MidiEvent& event)
{
    const size_t start = reader.position();
    const auto delta = reader.vlq();
    const auto b = delta ? reader.u8() : std::nullopt;
    const bool statusByte = b && (*b & 0x80) != 0;
    const uint8_t total = statusByte ? DataByteCount(*b) : runningDataCount;
    // The data bytes stand together in the file: after the status byte, or from `b` on.
    if (b && !statusByte && total > 0) reader.seek(reader.position() - 1);
    const auto data = b && !IsLongEventByte(*b) ? reader.bytes(total) : std::nullopt;
    if (!data) {
        reader.seek(start);
        return false;
    }
    const uint8_t status = statusByte ? *b : runningStatus;
    runningStatus = status;
    runningDataCount = total;
    event.kind = MidiChannelEvent;
    event.delta = *delta;
    event.status = status;
    event.length = total;
    event.data = *data;
    return true;
}

// Inline for the common case, a channel event whole inside the chunk, since files of many
// megabytes hold millions of them; anything else is read from the same cursor by ReadAnyEvent.
[[gnu::always_inline]] inline bool ReadEvent(MidiTrackRecord& track, MidiEvent& event)
{
    if (!(track.flags & TrackEndReached)) {
        ByteReader reader(track.file->data.first(track.chunkEnd));
        if (reader.seek(track.cursor) &&
            ReadChannelEventAt(reader, track.runningStatus, track.runningDataCount, event)) {
            track.eventStart = track.cursor;
            track.cursor = reader.position();
            return false;  // only an end-of-track meta event ends a track that reads on
        }
    }
    return ReadAnyEvent(track, event);
}
