/*
 * Builds the documents that the different ways of playing are compared on, and works out what they
 * should yield. fillAgreementDocument lays down kit and cells, then a case's arrange function sets
 * the song and, for the groove cases, the groove. From such a document renderedEvents records what
 * the offline player emits, while expectedGrooveEvents computes frames and messages independently
 * from grooveHits. The cells must be filled before the groove is arranged, because ratchets and
 * probabilities are put on cells that already hold notes.
 */
#include "engine/clock_agreement.h"

#include <algorithm>

#include "document/groove_edit.h"
#include "document/playback.h"
#include "document/session.h"
#include "document/song_operations.h"
#include "engine/offline_clock.h"
#include "engine/pelosyn.h"

namespace engine_tests {

void fillAgreementDocument(Document& d)
{
    d.values.Division = AgreementDivision;
    d.values.BeatsPerMeasure = AgreementBeats;
    setKitKey(d, 0, 0x2324);  // sounds 36
    setKitKey(d, 1, 0x00C8);  // low byte 200: above what a data byte holds
    setKitKey(d, 3, 0x0151);  // low byte 81
    for (int pattern = 0; pattern < 3; ++pattern) {
        setCellAt(d, pattern, 0, 0, 127);
        setCellAt(d, pattern, 1, 1, uint8_t(40 + pattern));
        setCellAt(d, pattern, 3, 2, 1);
        setCellAt(d, pattern, 0, 3, uint8_t(100 + pattern));
        setCellAt(d, pattern, 1, 3, 127);
    }
}

const std::vector<AgreementCase>& agreementCases()
{
    static const std::vector<AgreementCase> cases = {
        {"pattern", PLAY_PATTERN, 300, 2 * AgreementPositions,
         [](Document& d) {
             // setCurrentPattern counts from 0 and the song from 1, so both name the same pattern.
             // Live play repeats the current pattern, while a render needs it entered twice.
             setCurrentPattern(d, 1);
             d.tables.songVector[0] = d.tables.songVector[1] = 2;
         }},
        {"song_at_a_new_tempo", PLAY_SONG, 137, 3 * AgreementPositions,
         [](Document& d) {
             d.tables.songVector[0] = 1;
             d.tables.songVector[1] = 3;
             d.tables.songVector[2] = 2;
         }},
        // An entry that names no pattern ends the song; what follows it never plays.
        {"song_ended_by_an_entry_outside_1_to_100", PLAY_SONG, 300, 2 * AgreementPositions,
         [](Document& d) {
             // Only patterns 3 and 1 play, which gives the 8 steps of the case.
             d.tables.songVector[0] = 3;
             d.tables.songVector[1] = 1;
             d.tables.songVector[2] = 101;
             d.tables.songVector[3] = 2;
         }},
    };
    return cases;
}

namespace {
// Negative line offsets push hits early and positive ones late. Pattern index 2 gets the late
// offset and little humanizing, so its last hits reliably run over the end of the song.
void arrangeGroove(Document& d)
{
    for (int pattern = 0; pattern < 3; ++pattern) {
        setPatternSwing(d, pattern, 660);
        setHumanizeTime(d, pattern, pattern == 2 ? 2 : 8);
        setHumanizeVelocity(d, pattern, 20);
        setLineOffset(d, pattern, 1, pattern == 2 ? 20 : -15);
        setCellAt(d, pattern, 1, 2, 90);  // on the grid but for the line's offset
        setCellRatchet(d, pattern, 3, 2, 3);
        setCellProbability(d, pattern, 0, 3, 50);
    }
    // Late, swung and repeated, humanized by little: the last hit of pattern 3 falls after its
    // bar line.
    setCellRatchet(d, 2, 1, 3, 4);
    // A fixed seed makes the random choices repeat, so separate runs of one document can be
    // compared.
    setGrooveSeed(d, 7);
}
}  // namespace

const std::vector<AgreementCase>& grooveAgreementCases()
{
    static const std::vector<AgreementCase> cases = {
        {"groove_pattern", PLAY_PATTERN, 300, 2 * AgreementPositions,
         [](Document& d) {
             setCurrentPattern(d, 1);
             d.tables.songVector[0] = d.tables.songVector[1] = 2;
             arrangeGroove(d);
         }},
        {"groove_song", PLAY_SONG, 300, 4 * AgreementPositions,
         [](Document& d) {
             const uint8_t song[] = {1, 2, 2, 3};
             std::copy(std::begin(song), std::end(song), d.tables.songVector);
             arrangeGroove(d);
         }},
    };
    return cases;
}

// Equality and PrintTo let gtest compare whole event lists and show an entry as frame:message;
// std::dec restores the stream, as std::hex would otherwise stay on.
bool operator==(const TimedMessage& a, const TimedMessage& b) { return a.frame == b.frame && a.message == b.message; }
void PrintTo(const TimedMessage& m, std::ostream* out) { *out << m.frame << ":" << std::hex << m.message << std::dec; }

std::vector<TimedMessage> expectedGrooveEvents(const Document& d, const AgreementCase& c, uint32_t sampleRate)
{
    // The exact time of `part` / StepParts of step `step`, then `offsetUs` later, rounded down to a frame.
    const int64_t stepsPerMinute = int64_t(c.tempo) * AgreementDivision;
    // Everything is kept over one common divisor, so nothing is rounded before the last division.
    // At 600 steps a minute and 44100 Hz, step 3 with an offset of -15000 us falls at 285 ms, or
    // 12568.5 frames, giving 12568. Integer division rounds towards zero, so a negative remainder
    // takes one more off.
    const auto frameOf = [&](uint64_t step, uint32_t part, int32_t offsetUs) {
        __extension__ using Wide = __int128;
        const Wide parts = engine::StepParts;
        const Wide exact = (Wide(step) * parts + part) * 60'000'000 + Wide(offsetUs) * stepsPerMinute * parts;
        const Wide divisor = Wide(stepsPerMinute) * parts * 1'000'000;
        const Wide scaled = exact * sampleRate;
        return int64_t(scaled / divisor - (scaled % divisor < 0 ? 1 : 0));
    };
    const uint32_t channel = uint32_t(d.session.Channel);
    std::vector<TimedMessage> events;
    // Counts on across song entries and is never reset, since frames are measured from the start
    // of the run.
    uint64_t step = 0;
    for (int entry = 0; entry < SongEntries && d.tables.songVector[entry] != 0; ++entry) {
        const int pattern = d.tables.songVector[entry] - 1;
        const engine::PatternGrooveView view = engine::loadPatternGroove(&d.tables.groove, pattern);
        for (int column = 0; column < AgreementPositions; ++column, ++step) {
            // The cut starts at the step's grid frame and moves forward to an early hit. With a
            // hit 15 ms before step 1 it goes from frame 4410 to 3748. A step without hits still
            // gets its cut.
            int64_t cut = frameOf(step, 0, 0);
            for (int line = 0; line < LinesPerPattern; ++line) {
                const uint8_t velocity = cellAt(d, pattern, line, column);
                if (velocity == 0) continue;
                engine::GrooveHit hits[engine::MaxRatchet];
                // The song entry is passed along with the cell, and a count of 0 means that the
                // note does not sound this time.
                const int count =
                    engine::grooveHits(&d.tables.groove, view,
                                       {pattern, line, column, AgreementDivision, uint32_t(entry), velocity}, hits);
                for (int hit = 0; hit < count; ++hit) {
                    // Never before the run's start.
                    const int64_t frame = std::max<int64_t>(0, frameOf(step, hits[hit].stepPart, hits[hit].offsetUs));
                    cut = std::min(cut, frame);
                    // Keys are limited after the high byte is dropped: 0x00C8 gives 200 and sounds
                    // as 127.
                    const uint32_t key = std::min(kitKey(d, line) & 0xFF, 127);
                    events.push_back(
                        {uint64_t(frame), (channel + 0x8F) | key << 8 | uint32_t(hits[hit].velocity) << 16});
                }
            }
            // Channel counts from 1, so channel 10 gives status 0xB9 here and 0x99 for the notes
            // above; 0x7B is the controller for all notes off.
            events.push_back({uint64_t(cut), (channel + 0xAF) | 0x7B << 8});
        }
    }
    // Ties are ordered by message only to make the list comparable; a render must be sorted the
    // same way before it is compared.
    std::sort(events.begin(), events.end(), [](const TimedMessage& a, const TimedMessage& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.message < b.message;
    });
    return events;
}

namespace {
class RecordingTarget final : public engine::OfflineTarget {
public:
    bool event(uint64_t frame, uint32_t message) override
    {
        events.push_back({frame, message});
        return true;
    }
    std::vector<TimedMessage> events;
};
}  // namespace

// Changes the caller's document: it refills the play buffer and leaves the case's tempo set. The
// song must be arranged before the call.
std::vector<TimedMessage> renderedEvents(Document& d, const AgreementCase& c, uint32_t sampleRate)
{
    fillSongPlayBuffer(d);
    d.values.Tempo = c.tempo;
    RecordingTarget target;
    engine::playSongOffline(offlineSong(d), sampleRate, target);
    return target.events;
}

// Drops the frames but keeps the order, for comparing with players whose clocks do not count in
// frames.
std::vector<uint32_t> messagesOf(const std::vector<TimedMessage>& events)
{
    std::vector<uint32_t> messages;
    for (const TimedMessage& event : events) messages.push_back(event.message);
    return messages;
}

}  // namespace engine_tests
