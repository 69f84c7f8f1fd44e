/*
 * Turns a document's groove into marked records and back. Saving packs the settings and cells that
 * differ from zero into a payload, puts a header with its length and CRC-32 before it, pads the
 * result to whole chunks and appends them to the output. Loading goes the other way: the chunk
 * reader collects chunk data in file order, then checks header and checksum before it parses a
 * value. The first problem found becomes the returned text and the block comes back all zero, so a
 * caller gets a whole groove or none.
 */
#include "document/groove_block_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "document/byte_reader.h"
#include "document/groove_edit.h"

namespace {

using engine::GrooveBlock;
using engine::PatternGroove;

constexpr char Magic[4] = {'T', 'V', 'G', 'R'};
constexpr uint8_t Version = 1;
// Signature, version, length and CRC: 13 bytes. decodeStream reads the length at offset 5 and the
// CRC at offset 9, so those offsets must move with this layout.
constexpr size_t StreamHeader = 4 + 1 + 4 + 4;

// Lowest byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void appendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

// Needs at least 4 bytes; the callers make sure of them beforehand.
uint32_t readU32(std::span<const uint8_t> bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Scans the raw bytes, reserved and padding ones included, so a field added to PatternGroove
// counts here at once, though encodePayload must still be taught to write it.
bool hasSettings(const PatternGroove& settings)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&settings);
    return std::any_of(bytes, bytes + sizeof settings, [](uint8_t byte) { return byte != 0; });
}

std::vector<uint8_t> encodePayload(const GrooveBlock& groove, int keptPatterns)
{
    std::vector<uint8_t> payload;
    appendU32(payload, groove.seed);
    // The count stands before the patterns but is known only after them, so its byte is reserved
    // here and raised in place. An index is kept, not a reference, because the growing vector may
    // move its bytes.
    const size_t countAt = payload.size();
    payload.push_back(0);
    for (int pattern = 0; pattern < keptPatterns; ++pattern) {
        const PatternGroove& settings = groove.patterns[pattern];
        if (!hasSettings(settings)) continue;
        ++payload[countAt];
        payload.insert(payload.end(),
                       {uint8_t(pattern), settings.swingAbove, settings.humanizeTimeMs, settings.humanizeVelocity});
        // A negative offset goes out as its two's complement byte, -10 as 246; readSettings turns
        // it back.
        for (int8_t offset : settings.lineOffsetMs) payload.push_back(uint8_t(offset));
        payload.insert(payload.end(), std::begin(settings.lineFlags), std::end(settings.lineFlags));
    }
    // Cells are gathered aside because their four-byte count must come before them in the payload.
    std::vector<uint8_t> cells;
    uint32_t count = 0;
    for (int pattern = 0; pattern < keptPatterns; ++pattern)
        for (int line = 0; line < LinesPerPattern; ++line)
            for (int step = 0; step < StepsPerLine; ++step) {
                const int cell = engine::grooveCellIndex(pattern, line, step);
                if (groove.missingChance[cell] == 0 && groove.repeat[cell] == 0) continue;
                ++count;
                cells.insert(cells.end(), {uint8_t(pattern), uint8_t(line), uint8_t(step), groove.missingChance[cell],
                                           groove.repeat[cell]});
            }
    appendU32(payload, count);
    payload.insert(payload.end(), cells.begin(), cells.end());
    return payload;
}

// A reader of the payload that names the first thing it finds wrong.
struct PayloadReader {
    ByteReader bytes;
    std::string problem;

    // Keeps the first reason and returns false, so a check can report and leave in one statement.
    bool fail(std::string why)
    {
        if (problem.empty()) problem = std::move(why);
        return false;
    }
    // The next byte, which must lie in low..high.
    bool take(uint8_t& value, int low, int high, const char* what)
    {
        const auto byte = bytes.u8();
        if (!byte) return fail("the groove block ends inside its data");
        if (*byte < low || *byte > high)
            return fail(std::string(what) + " " + std::to_string(*byte) + " is out of range");
        value = *byte;
        return true;
    }
    bool takeU32(uint32_t& value)
    {
        const auto word = bytes.bytes(4);
        if (!word) return fail("the groove block ends inside its data");
        value = readU32(*word);
        return true;
    }
};

// Fills the groove as it reads, so a failure part way leaves earlier patterns written; decode
// clears them. Patterns the payload does not list keep the zeros that decode set beforehand.
bool readSettings(PayloadReader& in, GrooveBlock& groove)
{
    uint8_t count = 0;
    if (!in.take(count, 0, MaxPatterns, "the count of grooved patterns")) return false;
    for (int n = 0; n < count; ++n) {
        uint8_t pattern = 0;
        if (!in.take(pattern, 0, MaxPatterns - 1, "pattern")) return false;
        PatternGroove& settings = groove.patterns[pattern];
        if (!in.take(settings.swingAbove, 0, engine::MaxSwing - engine::StraightSwing, "swing") ||
            !in.take(settings.humanizeTimeMs, 0, engine::MaxHumanizeTimeMs, "humanize time") ||
            !in.take(settings.humanizeVelocity, 0, engine::MaxHumanizeVelocity, "humanize velocity"))
            return false;
        for (int8_t& offset : settings.lineOffsetMs) {
            // take compares unsigned values, so the full byte range passes first and the limits
            // are tested once the sign is back: 246 becomes -10.
            uint8_t byte = 0;
            if (!in.take(byte, 0, 255, "line offset")) return false;
            offset = int8_t(byte);
            if (offset < -engine::MaxLineOffsetMs || offset > engine::MaxLineOffsetMs)
                return in.fail("line offset " + std::to_string(offset) + " is out of range");
        }
        for (uint8_t& flags : settings.lineFlags)
            if (!in.take(flags, 0, engine::LineMuted | engine::LineSoloed, "line flags")) return false;
    }
    return true;
}

bool readCells(PayloadReader& in, GrooveBlock& groove)
{
    uint32_t count = 0;
    if (!in.takeU32(count)) return false;
    // Bounds the loop before the first cell is read. A position listed twice is not refused: the
    // later record wins.
    if (count > uint32_t(engine::GrooveCells)) return in.fail("the count of grooved cells is out of range");
    for (uint32_t n = 0; n < count; ++n) {
        uint8_t pattern = 0, line = 0, step = 0, missing = 0, repeat = 0;
        // The missing chance stops at 99, which leaves a cell a probability of at least 1 percent.
        if (!in.take(pattern, 0, MaxPatterns - 1, "pattern") || !in.take(line, 0, LinesPerPattern - 1, "line") ||
            !in.take(step, 0, StepsPerLine - 1, "step") || !in.take(missing, 0, 99, "missing chance") ||
            !in.take(repeat, 0, 255, "repeat"))
            return false;
        const int every = engine::conditionEvery(repeat);
        // The top three bits hold the loop less one. A repeat of 0x40 gives 2 + 1 = loop 3,
        // refused when the condition counts only 1 or 2 loops.
        if (((repeat >> 5) & 7) + 1 > every) return in.fail("a condition's loop lies beyond its count of loops");
        const int cell = engine::grooveCellIndex(pattern, line, step);
        groove.missingChance[cell] = missing;
        groove.repeat[cell] = repeat;
    }
    return true;
}

// Returns an empty string on success. The size test comes first because the tests after it read
// fixed header offsets.
std::string decodeStream(std::span<const uint8_t> stream, GrooveBlock& groove)
{
    if (stream.size() < StreamHeader) return "the groove block is cut short";
    if (std::memcmp(stream.data(), Magic, sizeof Magic) != 0) return "the groove block has no signature";
    if (stream[4] != Version) return "the groove block's version " + std::to_string(stream[4]) + " is unknown";
    const uint32_t length = readU32(stream.subspan(5));
    const size_t room = stream.size() - StreamHeader;
    // Must precede the next test, whose unsigned subtraction would wrap if the length were larger
    // than the room.
    if (length > room) return "the groove block is cut short";
    // Padding fills less than one chunk. A payload of 11 bytes makes a stream of 24, padded to 46:
    // the room is 33 and 22 bytes are left over, which passes; 23 would mean a chunk too many.
    if (room - length >= GrooveChunkData) return "the groove block's length does not match its records";
    const auto payload = stream.subspan(StreamHeader, length);
    if (uint32_t(crc32(0, payload.data(), uInt(payload.size()))) != readU32(stream.subspan(9)))
        return "the groove block's checksum does not match";
    PayloadReader in{ByteReader(payload), {}};
    uint32_t seed = 0;
    if (!in.takeU32(seed) || !readSettings(in, groove) || !readCells(in, groove)) return in.problem;
    if (in.bytes.remaining() != 0) return "the groove block's length does not match its data";
    groove.seed = seed;
    return {};
}

}  // namespace

bool isGrooveChunkMarker(int pattern) { return pattern == GrooveChunkMarker || pattern == GrooveChunkMarker + 1; }

// A seed alone does not count as groove: without a setting or cell in the kept patterns nothing is
// written, and the seed is not saved.
void appendGrooveBlock(std::vector<uint8_t>& out, const Document& d, int keptPatterns)
{
    // Keeps the pattern loops inside the groove's arrays whatever count the caller passes.
    keptPatterns = std::clamp(keptPatterns, 0, MaxPatterns);
    bool any = false;
    for (int pattern = 0; pattern < keptPatterns && !any; ++pattern) any = patternHasGroove(d, pattern);
    if (!any) return;
    const std::vector<uint8_t> payload = encodePayload(d.tables.groove, keptPatterns);
    std::vector<uint8_t> stream(Magic, Magic + sizeof Magic);
    stream.push_back(Version);
    appendU32(stream, uint32_t(payload.size()));
    appendU32(stream, uint32_t(crc32(0, payload.data(), uInt(payload.size()))));
    stream.insert(stream.end(), payload.begin(), payload.end());
    // Rounds up to whole chunks of 23 bytes, so the loop below can copy full chunks: a payload of
    // 100 makes 113 bytes, padded to 115, five chunks.
    stream.resize((stream.size() + GrooveChunkData - 1) / GrooveChunkData * GrooveChunkData, 0);
    for (size_t at = 0, chunk = 0; at < stream.size(); at += GrooveChunkData, ++chunk) {
        out.push_back(uint8_t(GrooveChunkMarker + chunk % 2));
        out.insert(out.end(), stream.begin() + long(at), stream.begin() + long(at + GrooveChunkData));
    }
}

// Chunks must arrive in file order, starting with marker 200. After the first problem later chunks
// are ignored. Markers 200, 201, 201 break at the third, where 200 is due; two neighbouring chunks
// lost together keep the alternation and are left to the length and checksum tests.
void GrooveChunkReader::add(std::span<const uint8_t> record, std::optional<std::span<const uint8_t>> title)
{
    if (!broken_.empty()) return;
    if (!title)
        broken_ = "a record of the groove block lacks its data";
    else if (record[0] != GrooveChunkMarker + chunks_ % 2)
        broken_ = "the groove block's records are out of order";
    // Counted even when the chunk is bad, so that decode reports the problem instead of taking the
    // file for one without groove.
    ++chunks_;
    if (!broken_.empty()) return;
    stream_.insert(stream_.end(), record.begin() + 1, record.end());
    stream_.insert(stream_.end(), title->begin(), title->end());
}

std::string GrooveChunkReader::decode(GrooveBlock& groove) const
{
    // The payload lists only what differs from zero, so decoding has to start from a cleared
    // block.
    std::memset(&groove, 0, sizeof groove);
    if (chunks_ == 0) return {};
    std::string problem = broken_.empty() ? decodeStream(stream_, groove) : broken_;
    // Parsing may have filled part of the block before it failed.
    if (!problem.empty()) std::memset(&groove, 0, sizeof groove);
    return problem;
}
