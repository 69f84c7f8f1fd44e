// Checks against MIDI code nobody here wrote: Debian's python3-mido and midicsv read what the
// export writes, and files mido writes import to the expected cells.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "midifile/midi_import.h"
#include "midifile/midi_test_support.h"
#include "midifile/song_export.h"
#include "support/test_support.h"

namespace {

using namespace midi_test;
using Notes = std::vector<std::array<int64_t, 4>>;  // tick, channel (0-based), key, velocity

// Writes songs in both MIDI file formats and compares what two outside readers find in them with
// notes computed straight from the cells, then goes the other way with files a Python script
// makes. All the outside programs run through one shell helper, and the fixture skips a test when
// they are missing. Each reader's output is brought to the same form, a list of tick, channel, key
// and velocity in which a note's end has velocity 0, so that plain equality decides.
std::string peerScript(const char* name) { return std::string(VAMELKO_SOURCE_DIR) + "/tests/midifile/peers/" + name; }

// Runs the command through the shell and returns its standard output. The status is the raw one of
// pclose, not an exit code, so callers compare it with 0; it is -1 when the pipe could not be
// opened.
std::string runCommand(const std::string& command, int* status)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // The output is read to its end before pclose, since a command that still has output to
        // write could otherwise fail or block.
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        *status = ::pclose(pipe);
    } else {
        *status = -1;
    }
    return output;
}

// Debian's mido lives with the system's python; a python of its own on the path may lack it.
std::string pythonWithMido()
{
    // The system's interpreter is tried first, then the one on the path. The first that can import
    // mido wins, and an empty result tells SetUp that there is none.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        int status = 0;
        runCommand(std::string(candidate) + " -c 'import mido' 2>/dev/null", &status);
        if (status == 0) return candidate;
    }
    return {};
}

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        python = pythonWithMido();
        int status = 0;
        // The shell's own lookup finds the program without running it, and its status is 0 when
        // the name resolves.
        runCommand("command -v midicsv >/dev/null", &status);
        if (python.empty() || status != 0)
            GTEST_SKIP() << "python3-mido and midicsv are needed (scripts/bootstrap installs them)";
    }
    nlohmann::json mido(const std::string& file)
    {
        int status = 0;
        const std::string out = runCommand(python + " " + peerScript("mido_dump.py") + " '" + file + "'", &status);
        EXPECT_EQ(status, 0) << file;
        // After a failed run the output is not parsed, because incomplete JSON would throw and
        // hide the failed expectation above.
        return status == 0 ? nlohmann::json::parse(out) : nlohmann::json{};
    }
    std::string python;
    testing_support::TemporaryFolder folder;
};

// The fields begin at -1, so a file in which no Header line was found cannot match an expected
// value.
struct MidicsvView {
    int format = -1, tracks = -1, division = -1;
    Notes notes;
    std::vector<int64_t> tempos;
    std::vector<int> numerators;
};

// A midicsv line is track, tick, type and then the type's own values, so for a note fields 3 to 5
// are channel, key and velocity.
MidicsvView midicsv(const std::string& file)
{
    int status = 0;
    std::istringstream lines(runCommand("midicsv '" + file + "'", &status));
    EXPECT_EQ(status, 0) << file;
    MidicsvView view;
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        // midicsv puts a space after the comma; without trimming it, the type names compared below
        // would never match.
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        if (fields.size() < 3) continue;
        const std::string& type = fields[2];
        if (type == "Header") {
            view.format = std::stoi(fields[3]);
            view.tracks = std::stoi(fields[4]);
            view.division = std::stoi(fields[5]);
        } else if (type == "Note_on_c" || type == "Note_off_c") {
            // A note-off is stored with velocity 0 whatever release velocity the line gives, which
            // makes it equal to a note-on of velocity 0.
            view.notes.push_back({std::stoll(fields[1]), std::stoll(fields[3]), std::stoll(fields[4]),
                                  type == "Note_on_c" ? std::stoll(fields[5]) : 0});
        } else if (type == "Tempo") {
            view.tempos.push_back(std::stoll(fields[3]));
        } else if (type == "Time_signature") {
            view.numerators.push_back(std::stoi(fields[3]));
        }
    }
    // midicsv lists track after track, so the notes of a format 1 file come out of time order
    // until sorted. Sorting keeps duplicates, so a note written twice still shows.
    std::sort(view.notes.begin(), view.notes.end());
    return view;
}

// The notes the song must give, worked out from the cells without the encoder.
Notes expectedNotes(const Document& d)
{
    const int steps = d.values.Division * d.values.BeatsPerMeasure;
    // Sixteen steps to a beat of 120 ticks are 7.5 ticks each, and dividing first would lose half
    // a tick per step. Multiplying first gives 0, 7, 15, 22 for steps 0 to 3. The other songs
    // tested here divide evenly, as 96 / 16 = 6.
    const auto tickOf = [&](int64_t step) {
        return d.values.Division == 16 && d.session.TimeBase == 120 ? step * 15 / 2
                                                                    : step * (d.session.TimeBase / d.values.Division);
    };
    Notes notes;
    for (int entry = 0; entry < SongLength(d); ++entry)
        for (int step = 0; step < steps; ++step)
            for (int line = 0; line < LinesPerPattern; ++line)
                if (const int velocity = cellAt(d, d.tables.songVector[entry] - 1, line, step)) {
                    // Steps count from the start of the song, not of the measure, so the rounding
                    // of half ticks runs on across measures.
                    const int64_t at = int64_t(entry) * steps + step;
                    const int64_t key = kitKey(d, line) & 0xFF;
                    notes.push_back({tickOf(at), d.session.Channel - 1, key, velocity});
                    // A hit lasts one step. Its end is the tick of the next step rather than start
                    // plus a fixed length, so with 7.5 ticks a step the notes are 7 and 8 ticks
                    // long in turn and leave no gap.
                    notes.push_back({tickOf(at + 1), d.session.Channel - 1, key, 0});
                }
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Keeps the order of the list, so mido_dump.py has to deliver the notes sorted as expectedNotes
// sorts them.
Notes asNotes(const nlohmann::json& list)
{
    Notes notes;
    for (const auto& n : list)
        notes.push_back({n[0].get<int64_t>(), n[1].get<int64_t>(), n[2].get<int64_t>(), n[3].get<int64_t>()});
    return notes;
}

TEST_F(PeerTest, ExportedSongsReadTheSameInMidoAndMidicsv)
{
    // The rows vary the step length (30, 7.5, 16 and 6 ticks), both ends of the channel range and
    // the song length; the last one runs to 300 * 64 * 6 = 115200 ticks.
    struct Song {
        const char* name;
        uint16_t division, beats, tempo;
        int32_t timeBase, channel;
        int measures;
        int every;  // a note in every `every`-th cell of the pattern's lines
    } songs[] = {
        {"plain", 4, 4, 120, 120, 10, 2, 5},
        {"sixteenths_at_120", 16, 3, 97, 120, 10, 4, 1},
        {"three_to_a_beat", 3, 4, 77, 48, 1, 3, 2},
        {"long_song", 16, 4, 140, 96, 16, 300, 7},
    };
    for (const Song& song : songs) {
        DocumentPtr d = makeDocument();
        d->values.Division = song.division;
        d->values.BeatsPerMeasure = song.beats;
        d->values.Tempo = song.tempo;
        d->session.TimeBase = song.timeBase;
        d->session.Channel = song.channel;
        const int steps = song.division * song.beats;
        // Pattern p uses every (2 + p)-th line, so the patterns differ in the lines they sound.
        // The velocity formula stays within 1 to 127, because a cell of 0 would be no note.
        for (int pattern = 0; pattern < 3; ++pattern)
            for (int line = 0; line < LinesPerPattern; line += 2 + pattern)
                for (int step = 0; step < steps; ++step)
                    if ((line * steps + step + pattern) % song.every == 0)
                        setCellAt(*d, pattern, line, step, uint8_t(1 + (line * 7 + step) % 127));
        // Song entries are pattern numbers from 1, so the measures run through 1, 2, 3, 1 and so
        // on.
        for (int entry = 0; entry < song.measures; ++entry) d->tables.songVector[entry] = uint8_t(1 + entry % 3);
        const Notes expected = expectedNotes(*d);
        // The division drops the fraction, and the file must do the same: tempo 97 gives 618556
        // microseconds a beat, not 618557.
        const int64_t micros = 60000000 / song.tempo;

        for (const int format : {0, 1}) {
            SCOPED_TRACE(std::string(song.name) + " format " + std::to_string(format));
            const std::string path = folder.file(std::string(song.name) + std::to_string(format) + ".mid").string();
            ASSERT_EQ((format == 0 ? WriteSongFormat0(*d, path) : WriteSongFormat1(*d, path)).code, NoWarning);
            // Format 0 puts everything in a single track; format 1 has one track more than
            // CountSongTracks reports.
            const int tracks = format == 0 ? 1 : CountSongTracks(*d) + 1;

            const nlohmann::json m = mido(path);
            EXPECT_EQ(m["type"], format);
            EXPECT_EQ(m["division"], song.timeBase);
            EXPECT_EQ(m["tracks"], tracks);
            EXPECT_EQ(asNotes(m["notes"]), expected);
            // The whole list is compared, so a second tempo event or one after tick 0 fails too.
            EXPECT_EQ(m["tempos"], nlohmann::json::parse("[[0," + std::to_string(micros) + "]]"));
            EXPECT_EQ(m["signatures"], nlohmann::json::parse("[[0," + std::to_string(song.beats) + ",4]]"));

            const MidicsvView c = midicsv(path);
            EXPECT_EQ(c.format, format);
            EXPECT_EQ(c.tracks, tracks);
            EXPECT_EQ(c.division, song.timeBase);
            EXPECT_EQ(c.notes, expected);
            EXPECT_EQ(c.tempos, std::vector<int64_t>{micros});
            EXPECT_EQ(c.numerators, std::vector<int>{song.beats});
        }
    }
}

TEST_F(PeerTest, FilesWrittenByMidoImportToTheExpectedCells)
{
    int status = 0;
    runCommand(python + " " + peerScript("mido_make.py") + " '" + folder.path().string() + "'", &status);
    ASSERT_EQ(status, 0);
    const auto cases = nlohmann::json::parse(testing_support::readFileBytes(folder.file("cases.json")));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GE(cases.size(), 4u);
    // Stays alive through all the imports, so a message box raised by any of them shows in the
    // check at the end.
    testing_support::MessageBoxRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c["file"].get<std::string>());
        DocumentPtr d = makeDocument();
        const ImportSettings settings{c["from"].get<uint32_t>(), c["to"].get<uint32_t>(), c["channel"].get<uint32_t>(),
                                      false};
        ASSERT_EQ(ImportMidiFile(*d, folder.file(c["file"].get<std::string>()).string(), settings, {}).code, NoWarning);
        FinishMidiImport(*d, settings);
        nlohmann::json cells = nlohmann::json::array();
        // Walks all patterns, not just the range imported, so a note that landed elsewhere is
        // found. The cells come out by pattern, line and step, the order cases.json must use.
        for (int p = 0; p < MaxPatterns; ++p)
            for (int l = 0; l < LinesPerPattern; ++l)
                for (int s = 0; s < StepsPerLine; ++s)
                    if (const int v = cellAt(*d, p, l, s)) cells.push_back({p, l, s, v});
        EXPECT_EQ(cells, c["cells"]);
        EXPECT_EQ(d->values.Tempo, c["tempo"].get<int>());
        EXPECT_EQ(d->values.BeatsPerMeasure, c["beats"].get<int>());
    }
    EXPECT_TRUE(boxes.texts().empty());
}

}  // namespace
