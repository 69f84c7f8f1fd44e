/*
 * Builds the inputs the MIDI tests share: documents with a known drum kit, and MIDI files put
 * together from bytes. Events go into a byte list, trackChunk wraps that list, and midiFile puts a
 * header before the finished chunks.
 */
#include "midifile/midi_test_support.h"

#include <string>

#include "midifile/midi_encoding.h"

namespace midi_test {

DocumentPtr makeDocument()
{
    DocumentPtr d(allocateDocument());
    for (int line = 0; line < KitRecords; ++line) {
        setFixedText(d->tables.drumKit.entries[line].name, InstrumentNameSize, "Line" + std::to_string(line));
        // Lines past LinesPerPattern get key 0; the others count up from FirstTableKey.
        setKitKey(*d, line, uint16_t(line < LinesPerPattern ? FirstTableKey + line : 0));
    }
    InitDocument(*d);
    setPatternsInUse(*d, 1);
    d->session.NextPatternNumber = 2;
    return d;
}

DocumentPtr makeExportDocument()
{
    DocumentPtr d = makeDocument();
    d->values.Tempo = 120;
    d->values.Division = 4;
    d->values.BeatsPerMeasure = 4;
    d->session.TimeBase = 120;
    d->session.Channel = 10;
    return d;
}

Bytes trackChunk(const Bytes& events)
{
    Bytes chunk{'M', 'T', 'r', 'k'};
    // The length covers the events alone, without the 8 bytes of id and length. No end-of-track is
    // added, so callers can build tracks that lack one.
    appendBe32(chunk, uint32_t(events.size()));
    chunk.insert(chunk.end(), events.begin(), events.end());
    return chunk;
}

Bytes midiFile(uint16_t format, uint16_t division, std::initializer_list<Bytes> chunks)
{
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBe16(file, format);
    appendBe16(file, uint16_t(chunks.size()));
    appendBe16(file, division);
    for (const Bytes& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

void addEvent(Bytes& events, uint32_t delta, std::initializer_list<uint8_t> bytes)
{
    // The delta counts from the previous event, not from the track start.
    appendVarLen(events, delta);
    events.insert(events.end(), bytes);
}

Bytes endOfTrack() { return {0x00, 0xFF, 0x2F, 0x00}; }

}  // namespace midi_test
