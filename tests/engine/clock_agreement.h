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
// The same with groove at 100 ms steps: swing, a ratchet, a line pushed early, humanize and a
// probability, and in the song a last measure whose hits ring past its bar line.
const std::vector<AgreementCase>& grooveAgreementCases();

struct TimedMessage {
    uint64_t frame;
    uint32_t message;
};
// What a render of the case's document feeds the synthesizer, at `sampleRate`.
std::vector<TimedMessage> renderedEvents(Document& d, const AgreementCase& c, uint32_t sampleRate);
std::vector<uint32_t> messagesOf(const std::vector<TimedMessage>& events);
// What the render of a groove case must hold, worked out from grooveHits step by step: each
// step's cut at the earlier of its grid frame and its first hit, each hit at its own frame.
// Sorted by frame, then message.
std::vector<TimedMessage> expectedGrooveEvents(const Document& d, const AgreementCase& c, uint32_t sampleRate);
bool operator==(const TimedMessage& a, const TimedMessage& b);
void PrintTo(const TimedMessage& m, std::ostream* out);

}  // namespace engine_tests
