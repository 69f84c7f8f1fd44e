#pragma once
// Helpers of the MIDI file tests: raw MIDI bytes built by hand, and a document to export from
// or import into.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "document/document.h"

namespace midi_test {

using Bytes = std::vector<uint8_t>;

struct DocumentDeleter {
    void operator()(Document* d) const { freeDocument(d); }
};
using DocumentPtr = std::unique_ptr<Document, DocumentDeleter>;

// A fresh document: line l has key 35 + l and the name "Line<l>", one pattern in use.
DocumentPtr makeDocument();
// makeDocument set for an export: tempo 120, Division 4, 4 beats, TimeBase 120, channel 10, no song.
DocumentPtr makeExportDocument();

// One track chunk: "MTrk", the length of `events`, the events.
Bytes trackChunk(const Bytes& events);
// "MThd" with length 6 and the given fields, then the chunks.
Bytes midiFile(uint16_t format, uint16_t division, std::initializer_list<Bytes> chunks);
// Appends the VLQ of a delta and the event bytes.
void addEvent(Bytes& events, uint32_t delta, std::initializer_list<uint8_t> bytes);
Bytes endOfTrack();

}  // namespace midi_test
