#pragma once
// Documents that every clock must play alike: what the test recorder, live play on the timer
// thread, a JACK port and a render receive. Each case is a pattern played for two measures or a
// song played to its end; a pattern is rendered as the song of that pattern twice.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "document/document.h"

namespace engine_tests {

constexpr int AgreementDivision = 2;
constexpr int AgreementBeats = 2;
constexpr int AgreementPositions = AgreementDivision * AgreementBeats;

struct AgreementCase {
    std::string name;
    uint32_t mode;   // PLAY_PATTERN or PLAY_SONG
    uint16_t tempo;  // set with rvSetTiming before the start
    int steps;       // steps it plays (a pattern: two measures)
    std::function<void(Document&)> arrange;
};

inline void PrintTo(const AgreementCase& c, std::ostream* out) { *out << c.name; }

// The fixture's cells and kit: a key above 127 in its low byte, the highest velocity.
void fillAgreementDocument(Document& d);
const std::vector<AgreementCase>& agreementCases();

struct TimedMessage {
    uint64_t frame;
    uint32_t message;
};
// What a render of the case's document feeds the synthesizer, at `sampleRate`.
std::vector<TimedMessage> renderedEvents(Document& d, const AgreementCase& c, uint32_t sampleRate);
std::vector<uint32_t> messagesOf(const std::vector<TimedMessage>& events);

}  // namespace engine_tests
