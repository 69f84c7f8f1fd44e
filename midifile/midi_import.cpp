#include "midifile/midi_import.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "document/document_edit.h"
#include "document/pattern_operations.h"
#include "document/warnings.h"
#include "midifile/midi_file.h"

namespace {

constexpr int StepsPerBeat = 16;
constexpr uint16_t SmpteDivision = 0x8000;

int64_t importedMeasures(const ImportSettings& settings)
{
    return int64_t(settings.ImportTo) - int64_t(settings.ImportFrom) + 1;
}

// Steps of a measure with the BeatsPerMeasure of this moment, never more than a pattern holds.
int64_t measureLength(uint16_t beatsPerMeasure)
{
    return int64_t(std::clamp<int>(beatsPerMeasure, 1, StepsPerLine / StepsPerBeat)) * StepsPerBeat;
}

// The BeatsPerMeasure a time signature sets: 3 for three beats, otherwise 4.
uint16_t beatsOfTimeSignature(const MidiEvent& event) { return event.data[0] == 3 ? 3 : 4; }
bool isTimeSignature(const MidiEvent& event)
{
    return event.kind == MidiMetaEvent && event.status == MetaTimeSignature && !event.data.empty();
}
bool isNoteOn(const MidiEvent& event, int noteOnStatus)
{
    return event.kind == MidiChannelEvent && event.status == noteOnStatus && event.data.size() >= 2 &&
           event.data[1] != 0;
}

// 16 × delta / division, rounded to the nearest step, halves up. Deltas repeat through a track,
// so the last one is kept and its division spared.
class DeltaSteps {
public:
    explicit DeltaSteps(uint16_t division) : division_(division) {}
    int64_t operator()(uint32_t delta)
    {
        if (delta == 0)  // chords and note-offs
            return 0;
        if (delta != lastDelta_) {
            lastDelta_ = delta;
            lastSteps_ = int64_t((uint64_t(StepsPerBeat) * delta + division_ / 2) / division_);
        }
        return lastSteps_;
    }

private:
    uint64_t division_;
    uint32_t lastDelta_ = 0;
    int64_t lastSteps_ = 0;
};

// The line of a note's key, asking once per import for a key no line has. NoLine for keys
// outside the table (their answer could not be kept) and SkippedKeyLine for a skipped key.
uint8_t importLine(Document& d, int key, const UnknownKeyAnswer& lineOfUnknownKey)
{
    if (key < FirstTableKey || key > LastTableKey) return NoLine;
    uint8_t& entry = d.tables.keyLineTable[key - FirstTableKey];
    if (entry == NoLine) {
        const int line = lineOfUnknownKey ? lineOfUnknownKey(key) : SkippedKeyLine;
        entry = line >= 0 && line < LinesPerPattern ? uint8_t(line) : SkippedKeyLine;
    }
    return entry;
}

// The note-on status of the channel the import takes, or -1 for a channel out of range.
int wantedNoteOn(const ImportSettings& settings)
{
    return settings.ChannelFilter >= 1 && settings.ChannelFilter <= 16 ? 0x90 + settings.ChannelFilter - 1 : -1;
}

void applyEvent(Document& d, const MidiEvent& event, int target, int position, int noteOnStatus,
                const UnknownKeyAnswer& lineOfUnknownKey)
{
    if (isNoteOn(event, noteOnStatus)) {
        const uint8_t line = importLine(d, event.data[0], lineOfUnknownKey);
        if (line < LinesPerPattern) setCellAt(d, target, line, position, std::min<uint8_t>(event.data[1], 127));
    } else if (event.kind == MidiMetaEvent && event.status == MetaSetTempo && event.data.size() >= 3) {
        const uint32_t micros = uint32_t(event.data[0]) << 16 | uint32_t(event.data[1]) << 8 | event.data[2];
        if (micros != 0) d.values.Tempo = uint16_t(std::clamp<uint32_t>(60000000u / micros, MinTempo, MaxTempo));
    } else if (isTimeSignature(event)) {
        d.values.BeatsPerMeasure = beatsOfTimeSignature(event);
    }
}

// Hands each event of the track that falls into the imported measures to `visit` with the
// pattern and step it lands on. `beats` is the BeatsPerMeasure in force, which the visited
// time signatures may change.
template <typename Visit>
void walkTrack(MidiTrackRecord& track, uint16_t division, const ImportSettings& settings, int64_t target,
               const uint16_t& beats, Visit visit)
{
    const int64_t lastCrossing = importedMeasures(settings) - 1;
    const int64_t toSkip = int64_t(settings.ImportFrom) - 1;
    int64_t position = 0;
    int64_t skipped = 0;
    int64_t crossed = 0;
    DeltaSteps deltaSteps(division);
    MidiEvent event;
    for (;;) {
        const bool ended = ReadEvent(track, event);
        if (crossed > lastCrossing) return;
        const int64_t length = measureLength(beats);
        position += deltaSteps(event.delta);
        // Positions never go below 0, so the divisions are needed only from a whole measure on.
        if (skipped < toSkip) {
            if (position >= length) {
                skipped += position / length;
                position %= length;
            }
            if (skipped < toSkip) {
                if (ended) return;
                continue;
            }
        }
        if (position >= length) {
            target += position / length;
            crossed += position / length;
            position %= length;
        }
        if (crossed > lastCrossing || target < 0 || target >= MaxPatterns) return;
        visit(event, int(target), int(position));
        if (ended) return;
    }
}

int64_t firstTarget(const Document& d, const ImportSettings& settings)
{
    return settings.AppendMode ? d.session.NextPatternNumber - 1 : 0;
}

// Why the import refuses the file before it changes anything (NoWarning: it does not).
WarningReport refusal(const Document& d, const MidiFileRecord& file, const ImportSettings& settings)
{
    // Ticks per quarter note are needed; no division and SMPTE frame timing are refused.
    if (file.division == 0 || (file.division & SmpteDivision))
        return {WarningFileNotFound, "The MIDI file's time division is not in ticks per quarter note"};
    if (settings.AppendMode && d.values.Division < 16) return {WarningAppendDivision, {}};
    return {};
}

}  // namespace

Warning importSettingsWarning(const Document& d, const ImportSettings& settings)
{
    if (settings.ImportTo < settings.ImportFrom) return WarningNothingToImport;
    if (importedMeasures(settings) > MaxPatterns - patternsInUse(d)) return WarningNoFreePatterns;
    if (settings.ChannelFilter < 1 || settings.ChannelFilter > 16) return WarningImportChannel;
    return NoWarning;
}

WarningReport importMidiRecord(Document& d, MidiFileRecord& file, const ImportSettings& settings,
                               const UnknownKeyAnswer& lineOfUnknownKey)
{
    if (WarningReport refused = refusal(d, file, settings)) return refused;
    DocumentEdit edit(d, CellScope::allPatterns());
    edit.setName("Import MIDI File");
    if (!settings.AppendMode) ClearDocument(d);
    d.values.Division = 16;
    const int64_t target = firstTarget(d, settings);
    const int noteOnStatus = wantedNoteOn(settings);
    // Track indices beyond the chunks present hold no events.
    for (uint32_t index = 0; index < file.chunkStarts.size(); ++index) {
        auto track = OpenTrack(file, index);
        walkTrack(*track, file.division, settings, target, d.values.BeatsPerMeasure,
                  [&](const MidiEvent& event, int pattern, int step) {
                      applyEvent(d, event, pattern, step, noteOnStatus, lineOfUnknownKey);
                  });
        EndTrack(std::move(track));
    }
    RebuildKeyLineTable(d);
    return {};
}

MidiImportSource openMidiImport(const std::string& path, StreamUse streams)
{
    MidiImportSource source{path, nullptr, {}};
    source.file = OpenMidiFile(path, &source.error, streams);
    return source;
}

WarningReport importMidiSource(Document& d, const MidiImportSource& source, const ImportSettings& settings,
                               const UnknownKeyAnswer& lineOfUnknownKey)
{
    if (!source.file) return {WarningFileNotFound, source.error.describe()};
    WarningReport result = importMidiRecord(d, *source.file, settings, lineOfUnknownKey);
    if (!result.detail.empty()) result.detail = source.path + ": " + result.detail;  // the file is what is wrong
    return result;
}

WarningReport ImportMidiFile(Document& d, const std::string& path, const ImportSettings& settings,
                             const UnknownKeyAnswer& lineOfUnknownKey, StreamUse streams)
{
    return importMidiSource(d, openMidiImport(path, streams), settings, lineOfUnknownKey);
}

std::vector<int> unknownImportKeysOfRecord(const Document& d, MidiFileRecord& file, const ImportSettings& settings)
{
    if (refusal(d, file, settings)) return {};
    // The import's walk over a copy of what it reads and changes: the lines of the keys and the
    // beats of a measure.
    std::array<uint8_t, KeyLineTableSize> lines{};
    std::copy(std::begin(d.tables.keyLineTable), std::end(d.tables.keyLineTable), lines.begin());
    uint16_t beats = d.values.BeatsPerMeasure;
    const int noteOnStatus = wantedNoteOn(settings);
    std::vector<int> keys;
    for (uint32_t index = 0; index < file.chunkStarts.size(); ++index) {
        auto track = OpenTrack(file, index);
        walkTrack(*track, file.division, settings, firstTarget(d, settings), beats,
                  [&](const MidiEvent& event, int, int) {
                      if (isTimeSignature(event)) beats = beatsOfTimeSignature(event);
                      if (!isNoteOn(event, noteOnStatus)) return;
                      const int key = event.data[0];
                      if (key < FirstTableKey || key > LastTableKey) return;
                      uint8_t& entry = lines[size_t(key - FirstTableKey)];
                      if (entry != NoLine) return;
                      entry = SkippedKeyLine;
                      keys.push_back(key);
                  });
        EndTrack(std::move(track));
    }
    return keys;
}

std::vector<int> unknownImportKeys(const Document& d, const MidiImportSource& source, const ImportSettings& settings)
{
    return source.file ? unknownImportKeysOfRecord(d, *source.file, settings) : std::vector<int>{};
}

void finishMidiImport(Document& d, const ImportSettings& settings)
{
    DocumentEdit edit(d, CellScope::allPatterns());
    edit.setName("Import MIDI File");
    int64_t count = importedMeasures(settings);
    if (settings.AppendMode) count += patternsInUse(d);
    setPatternsInUse(d, int32_t(std::clamp<int64_t>(count, 0, MaxPatterns)));
    d.session.NextPatternNumber = patternsInUse(d) + 1;
    PurgeEmptyPatterns(d);
}
