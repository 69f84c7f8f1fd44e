#include "document/work_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "document/byte_reader.h"
#include "document/document_edit.h"
#include "document/file_io.h"
#include "document/groove_store.h"
#include "document/session.h"
#include "document/warnings.h"

// What a loaded file may put into the document, so that later operations can trust it:
// - a header cut short, a Division outside 2..8, 12, 16 or a BeatsPerMeasure other than 3 or 4
//   refuses the file (warning 18): the grid of its cells has no meaning;
// - a Tempo outside 8..350 is brought into that range (a MIDI import may have saved one);
// - the song ends at its first entry outside 1..100 and every entry after it is 0;
// - kit keys and cell velocities above 127 become 127;
// - the kit name and every title end with a NUL inside their fields, and so does every
//   instrument name that has none (one that has keeps all its bytes, as a kit file does);
// - a record cut short, or whose title is cut short, ends the records and is dropped;
// - a record naming a pattern, line or step beyond the limits is skipped with its title;
// - a damaged groove block loads no groove (the rest of the file loads), and no pattern beyond
//   the ones the file keeps has groove.

namespace {

constexpr char NewSignature[] = "20";
constexpr char OldSignature[] = "RV";
constexpr int NewKitNameField = 128;
constexpr int OldKitNameField = 16;
constexpr int DrumKitBytes = sizeof(DrumKit);

std::string_view asText(std::span<const uint8_t> field)
{
    return fixedText(reinterpret_cast<const char*>(field.data()), int(field.size()));
}

void resetImage(WorkFileImage& image)
{
    std::memset(image.cells, 0, sizeof image.cells);
    for (auto& title : image.titles) setFixedText(title, TitleSize, UntitledTitle);
    image.patternsInUse = 1;
    std::memset(&image.groove, 0, sizeof image.groove);
    image.grooveProblem.clear();
}

void readDrumKit(std::span<const uint8_t> bytes, DrumKit& kit)
{
    std::memcpy(&kit, bytes.data(), sizeof kit);
    sanitizeKit(kit);
}

void readSongVector(std::span<const uint8_t> bytes, uint8_t (&song)[SongEntries])
{
    bool ended = false;
    for (int i = 0; i < SongEntries; ++i) {
        ended = ended || bytes[i] < 1 || bytes[i] > MaxPatterns;
        song[i] = ended ? 0 : bytes[i];
    }
}

bool inLimits(int pattern, int line, int step)
{
    return pattern < MaxPatterns && line < LinesPerPattern && step < StepsPerLine;
}

void readRecords(ByteReader& reader, WorkFileImage& image)
{
    int previous = -1;  // the first record always carries a title
    int highest = -1;
    GrooveChunkReader groove;
    while (auto record = reader.bytes(WorkFileRecordSize)) {
        const int pattern = (*record)[0], line = (*record)[1], step = (*record)[2];
        const uint8_t velocity = std::min<uint8_t>((*record)[3], 127);
        std::optional<std::span<const uint8_t>> title;
        if (pattern != previous) {
            title = reader.bytes(TitleSize);
            if (!title) break;
            previous = pattern;
        }
        if (isGrooveChunkMarker(pattern)) groove.add(*record, title);
        if (!inLimits(pattern, line, step)) continue;
        if (title) setFixedText(image.titles[pattern], TitleSize, asText(*title));
        highest = std::max(highest, pattern);
        image.cells[pattern * PatternBytes + line * StepsPerLine + step] = velocity;
    }
    image.patternsInUse = std::max(highest + 1, 1);
    image.grooveProblem = groove.decode(image.groove);
    for (int pattern = image.patternsInUse; pattern < MaxPatterns; ++pattern) {
        image.groove.patterns[pattern] = {};
        std::memset(image.groove.missingChance + engine::grooveCellIndex(pattern, 0, 0), 0, PatternBytes);
        std::memset(image.groove.repeat + engine::grooveCellIndex(pattern, 0, 0), 0, PatternBytes);
    }
}

void appendU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t(value >> 8));
}

template <typename T>
void appendRaw(std::vector<uint8_t>& out, const T& block)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    out.insert(out.end(), bytes, bytes + sizeof block);
}

}  // namespace

bool hasWorkFileSignature(std::span<const uint8_t> head)
{
    const std::string_view sig(reinterpret_cast<const char*>(head.data()), std::min<size_t>(head.size(), 2));
    return sig == NewSignature || sig == OldSignature;
}

Warning parseWorkFile(std::span<const uint8_t> bytes, WorkFileImage& image, std::string* problem)
{
    const auto refuse = [problem](std::string why) {
        if (problem) *problem = std::move(why);
        return WarningNotAWorkFile;
    };
    resetImage(image);
    ByteReader reader(bytes);
    const auto signature = reader.bytes(2);
    if (!signature || !hasWorkFileSignature(*signature)) return refuse(WorkFileSignature.refusal);
    image.oldVersion = std::memcmp(signature->data(), OldSignature, 2) == 0;

    const auto kitName = reader.bytes(image.oldVersion ? OldKitNameField : NewKitNameField);
    const auto tempo = reader.u16le();
    const auto drumKit = reader.bytes(DrumKitBytes);
    const auto song = reader.bytes(SongEntries);
    const auto division = reader.u16le();
    const auto beats = reader.u16le();
    if (!kitName || !tempo || !drumKit || !song || !division || !beats) return refuse("The header is cut short");
    if (!isValidDivision(*division)) return refuse("Division " + std::to_string(*division) + " is no grid of steps");
    if (!isValidBeatsPerMeasure(*beats))
        return refuse("Beats per measure " + std::to_string(*beats) + " is neither 3 nor 4");

    setFixedText(image.kitName, KitNameSize, asText(*kitName));
    image.tempo = std::clamp(*tempo, MinTempo, MaxTempo);
    readDrumKit(*drumKit, image.drumKit);
    readSongVector(*song, image.songVector);
    image.division = *division;
    image.beatsPerMeasure = *beats;
    readRecords(reader, image);
    return NoWarning;
}

std::vector<uint8_t> encodeWorkFile(const Document& d)
{
    const int used = std::clamp(patternsInUse(d), 0, MaxPatterns);
    std::vector<uint8_t> out;
    out.reserve(WorkFileHeaderSize + size_t(used) * (PatternBytes * WorkFileRecordSize + TitleSize));
    out.insert(out.end(), NewSignature, NewSignature + 2);
    appendRaw(out, d.values.KitName);
    appendU16(out, d.values.Tempo);
    appendRaw(out, d.tables.drumKit);
    appendRaw(out, d.tables.songVector);
    appendU16(out, d.values.Division);
    appendU16(out, d.values.BeatsPerMeasure);
    // Room for every cell and title of the patterns in use; cut to what was written.
    size_t size = out.size();
    out.resize(size + size_t(used) * (PatternBytes * WorkFileRecordSize + TitleSize));
    for (int pattern = 0; pattern < used; ++pattern) {
        bool titled = false;
        for (int line = 0; line < LinesPerPattern; ++line)
            for (int step = 0; step < StepsPerLine; ++step) {
                const uint8_t velocity = cellAt(d, pattern, line, step);
                if (velocity == 0) continue;
                const uint8_t record[WorkFileRecordSize] = {uint8_t(pattern), uint8_t(line), uint8_t(step), velocity};
                std::memcpy(out.data() + size, record, WorkFileRecordSize);
                size += WorkFileRecordSize;
                if (!titled) {
                    std::memcpy(out.data() + size, d.tables.patternNames[pattern], TitleSize);
                    size += TitleSize;
                }
                titled = true;
            }
    }
    out.resize(size);
    appendGrooveBlock(out, d, patternsAWorkFileKeeps(d));
    return out;
}

int patternsAWorkFileKeeps(const Document& d)
{
    for (int pattern = std::clamp(patternsInUse(d), 0, MaxPatterns) - 1; pattern > 0; --pattern)
        if (!PatternIsEmpty(d, pattern)) return pattern + 1;
    return 1;
}

void applyWorkFile(Document& d, const WorkFileImage& image, const std::string& path)
{
    std::memcpy(d.values.KitName, image.kitName, KitNameSize);
    d.values.Tempo = image.tempo;
    for (int record = 0; record < KitRecords; ++record) {
        std::memcpy(d.tables.drumKit.entries[record].name, image.drumKit.entries[record].name, InstrumentNameSize);
        setKitKey(d, record, image.drumKit.entries[record].key);
    }
    std::memcpy(d.tables.songVector, image.songVector, SongEntries);
    d.values.Division = image.division;
    d.values.BeatsPerMeasure = image.beatsPerMeasure;
    for (int pattern = 0; pattern < MaxPatterns; ++pattern)
        for (int line = 0; line < LinesPerPattern; ++line)
            for (int step = 0; step < StepsPerLine; ++step)
                setCellAt(d, pattern, line, step, image.cells[pattern * PatternBytes + line * StepsPerLine + step]);
    std::memcpy(d.tables.patternNames, image.titles, sizeof image.titles);
    assignGroove(d, image.groove);
    setPatternsInUse(d, image.patternsInUse);
    RebuildKeyLineTable(d);
    setDocumentPath(d, absolutePath(path));
    documentReplaced(d);
}

std::optional<std::vector<uint8_t>> readWorkFile(const std::string& path, WarningReport& warning, StreamUse streams)
{
    FileError error;
    auto bytes = readWholeFile(path, MaxWorkFileSize, error, streams, &WorkFileSignature);
    if (!bytes)  // a file too large for any work file is a file of another kind
        warning = {error.otherKind || error.number == EFBIG ? WarningNotAWorkFile : WarningFileNotFound,
                   error.describe()};
    return bytes;
}

WarningReport loadWorkFileBytes(Document& d, std::span<const uint8_t> bytes, const std::string& path,
                                WarningReport* notice)
{
    const auto image = std::make_unique<WorkFileImage>();
    std::string problem;
    if (const Warning warning = parseWorkFile(bytes, *image, &problem)) return {warning, path + ": " + problem};
    applyWorkFile(d, *image, path);
    if (notice && !image->grooveProblem.empty()) *notice = {WarningGrooveDamaged, path + ": " + image->grooveProblem};
    return {};
}

WarningReport LoadWorkFile(Document& d, const std::string& path, WarningReport* notice)
{
    WarningReport warning;
    const auto bytes = readWorkFile(path, warning);
    return bytes ? loadWorkFileBytes(d, *bytes, path, notice) : warning;
}

WarningReport SaveWorkFile(Document& d, const std::string& path)
{
    FileError error;
    if (!writeFileSafely(path, encodeWorkFile(d), error)) return {WarningFileNotFound, error.describe()};
    return {};
}
