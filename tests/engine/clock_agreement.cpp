#include "engine/clock_agreement.h"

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
             d.tables.songVector[0] = 3;
             d.tables.songVector[1] = 1;
             d.tables.songVector[2] = 101;
             d.tables.songVector[3] = 2;
         }},
    };
    return cases;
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

std::vector<TimedMessage> renderedEvents(Document& d, const AgreementCase& c, uint32_t sampleRate)
{
    fillSongPlayBuffer(d);
    d.values.Tempo = c.tempo;
    RecordingTarget target;
    engine::playSongOffline(offlineSong(d), sampleRate, target);
    return target.events;
}

std::vector<uint32_t> messagesOf(const std::vector<TimedMessage>& events)
{
    std::vector<uint32_t> messages;
    for (const TimedMessage& event : events) messages.push_back(event.message);
    return messages;
}

}  // namespace engine_tests
