#pragma once
// The groove's place in a work file: after the last cell record, as records whose pattern index
// lies beyond the 100 patterns. A reader that knows no groove skips each such record together
// with the 20 bytes it takes for that record's title, so it loads the same header, cells, titles
// and song as from the same document saved without groove.
//
// Chunk n is a record {marker, 3 bytes} and 20 bytes after it. The marker alternates between
// GrooveChunkMarker and GrooveChunkMarker + 1, so each chunk's pattern index differs from the one
// before it and 20 bytes always follow, whether a reader counts a skipped record as the previous
// pattern or not. The 23 bytes of every chunk, in order, are the stream:
//   "TVGR", version (1 byte, 1), payload length (u32 LE), CRC-32 of the payload (u32 LE),
//   the payload, zeros to the end of the last chunk.
// Payload of version 1 (only what differs from no groove):
//   seed (u32 LE);
//   count of patterns with settings (1 byte), each: pattern, swing above 50 % in tenths,
//     humanize time, humanize velocity, 25 line offsets (signed), 25 line flags (54 bytes);
//   count of cells with groove (u32 LE), each: pattern, line, step, missing chance, repeat.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"

constexpr uint8_t GrooveChunkMarker = 200;  // and 201
constexpr size_t GrooveChunkData = 3 + TitleSize;
// The chunks of a block that holds every pattern's settings and every cell.
constexpr size_t MaxGrooveBlockSize =
    (13 + 4 + 1 + size_t(MaxPatterns) * 54 + 4 + size_t(PatternStoreSize) * 5 + GrooveChunkData - 1) / GrooveChunkData *
    (4 + TitleSize);

bool isGrooveChunkMarker(int pattern);

// Appends the groove of patterns 0 to keptPatterns - 1 (those the file keeps) as chunks; nothing
// when none of them has groove, so such a file is exactly what it was without groove.
void appendGrooveBlock(std::vector<uint8_t>& out, const Document& d, int keptPatterns);

// Gathers the chunks as the record reader meets them, and decodes them at the end.
class GrooveChunkReader {
public:
    // A record with a marker, and the 20 bytes that followed it (nullopt when none did).
    void add(std::span<const uint8_t> record, std::optional<std::span<const uint8_t>> title);
    bool empty() const { return chunks_ == 0; }
    // The block into `groove`: "" when it is sound, otherwise what is wrong, with `groove` all
    // zero. No chunks: no groove.
    std::string decode(engine::GrooveBlock& groove) const;

private:
    std::vector<uint8_t> stream_;
    std::string broken_;
    int chunks_ = 0;
};
