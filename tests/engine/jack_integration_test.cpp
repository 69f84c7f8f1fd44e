// The engine against a private JACK server: the output port is chosen by name through the
// settings, and a second client of our own hears the steps and plays into the input.
#include "engine/jack_probe.h"

namespace engine_tests {
namespace {

// The probe's own process: only runs when started by ProbeProcess.
TEST(JackProbe, Serve)
{
    if (!std::getenv(ProbeVariable)) GTEST_SKIP() << "runs only as the JACK probe process";
    ProbeClient probe;
    ASSERT_TRUE(probe.open());
    std::printf("ready\n");
    std::fflush(stdout);
    std::atomic<bool> done{false};
    std::thread commands([&] {
        char line[64];
        char from[64], to[64];
        while (std::fgets(line, sizeof line, stdin)) {
            if (unsigned message = 0; std::sscanf(line, "play %x", &message) == 1)
                probe.playNote(message);
            else if (std::sscanf(line, "connect %63s %63s", from, to) == 2)
                std::printf("connected %d\n", probe.connect(from, to) ? 1 : 0);
            else if (unsigned frame = 0; std::sscanf(line, "locate %u", &frame) == 1)
                probe.locate(frame);
            else if (std::strncmp(line, "start", 5) == 0)
                probe.startTransport();
            else if (std::strncmp(line, "stop", 4) == 0)
                probe.stopTransport();
            else if (int ms = 0; std::sscanf(line, "stall %d", &ms) == 1)
                probe.stall(ms);
            else if (std::strncmp(line, "query", 5) == 0)
                probe.reportTransport();
            else if (std::strncmp(line, "master", 6) == 0)
                std::printf("master %d\n", probe.timebaseTaken() ? 1 : 0);
            else if (std::sscanf(line, "ports %63s", from) == 1)
                std::printf("ports %d\n", probe.portsOf(from));
            std::fflush(stdout);
        }
        done.store(true);
    });
    size_t reported = 0;
    size_t cyclesReported = 0;
    int xrunsReported = 0;
    int playsReported = 0;
    while (!done.load()) {
        for (; reported < probe.heardCount(); ++reported)
            std::printf("heard %u %x\n", probe.event(reported).frame, probe.event(reported).message);
        for (; cyclesReported < probe.cycleCount(); ++cyclesReported) {
            const TransportCycle& c = probe.cycle(cyclesReported);
            std::printf("cycle %u %d %u %d %d %d %d %.3f\n", c.start, c.state, c.frame, c.bbt ? 1 : 0, c.bar, c.beat,
                        c.tick, c.beatsPerMinute);
        }
        for (; xrunsReported < probe.xruns(); ++xrunsReported) std::printf("xrun\n");
        for (; playsReported < probe.played(); ++playsReported) std::printf("played\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(2ms);
    }
    commands.join();
}

TEST_F(JackIntegration, PlaysAPatternIntoAJackPortChosenByName)
{
    setCell(0, 0, 0, 100);
    setCell(0, 2, 4, 80);
    setCell(0, 0, 8, 60);
    rvSetTiming(350, 16);  // 10 ms steps: one measure of 16 steps in 160 ms
    ASSERT_EQ(play(PLAY_PATTERN), 1) << ::testing::PrintToString(boxes_.texts());
    // Until 24 steps have sounded: a cut a step and three notes a measure make 32 events by then.
    pumpUntil([&] { return probe_->heardCount() >= mark_ + 32; });
    rvStopPlay();

    const std::optional<std::vector<HeardEvent>> heard = heardBeforeMarker(mark_);
    std::vector<HeardEvent> cuts, notes;
    for (const HeardEvent& event : heard.value_or(std::vector<HeardEvent>{}))
        (event.message == allNotesOff(10) ? cuts : notes).push_back(event);
    const uint32_t measure[] = {noteOn(10, 35, 100), noteOn(10, 37, 80), noteOn(10, 35, 60)};
    const bool wrong = !heard || cuts.size() < 24 || notes.size() < 3 ||
                       std::any_of(notes.begin(), notes.end(),
                                   [&, i = 0](const HeardEvent& e) mutable { return e.message != measure[i++ % 3]; });
    if (serverDroppedCycles(wrong)) return;
    ASSERT_TRUE(heard) << "the marker sent after the stop never came";
    ASSERT_GE(cuts.size(), 24u);
    ASSERT_GE(notes.size(), 3u);
    for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].message, measure[i % 3]) << "note " << i;

    // Steps are one StepPeriod (480 frames) apart; how far the arrivals spread is a measurement
    // for the record (it depends on the machine's load), not a pass/fail condition.
    jack_nframes_t worst = 0;
    for (size_t i = 1; i < cuts.size(); ++i) {
        const jack_nframes_t spacing = cuts[i].frame - cuts[i - 1].frame;
        worst = std::max(worst, spacing > 480 ? spacing - 480 : 480 - spacing);
    }
    std::printf("JACK step spacing: %zu steps, worst deviation from 480 frames: %u frames (%.2f ms)\n", cuts.size(),
                worst, worst * 1000.0 / SampleRate);
}

// The port's own process callback plays the same events as a render, each step at its frame on
// the schedule of the tempo, however busy the machine.
TEST_F(JackIntegration, PlaysTheSameEventsAsARenderAtTheirFrames)
{
    for (const AgreementCase& c : agreementCases()) {
        SCOPED_TRACE(c.name);
        arrangeAgreementCase(c);
        const std::vector<uint32_t> expected = messagesOf(renderedEvents(doc(), c, SampleRate));
        // Steps of 20 ms (tempo 1500 of Division 2 is out of the document's range; the engine plays it).
        const std::optional<std::vector<HeardEvent>> heard = playAgreementCase(c, c.tempo * 5, expected.size());
        std::vector<uint32_t> messages;
        for (const HeardEvent& event : heard.value_or(std::vector<HeardEvent>{})) messages.push_back(event.message);
        if (c.mode == PLAY_PATTERN) messages.resize(std::min(messages.size(), expected.size()));
        const bool wrong = messages != expected;
        if (serverDroppedCycles(wrong)) continue;
        ASSERT_TRUE(heard) << "the marker sent after the stop never came";
        EXPECT_EQ(messages, expected);
        // Step k lies k x 60 x rate / (tempo x Division) frames after the first, to the frame.
        std::vector<jack_nframes_t> cuts;
        for (const HeardEvent& event : *heard)
            if (event.message == allNotesOff(10)) cuts.push_back(event.frame);
        for (size_t k = 0; k < cuts.size() && k < size_t(c.steps); ++k) {
            const int64_t ideal = int64_t(uint64_t(k) * 60 * SampleRate / (uint64_t(c.tempo) * 5 * AgreementDivision));
            EXPECT_NEAR(double(int32_t(cuts[k] - cuts[0])), double(ideal), 1.0) << "step " << k;
        }
    }
}

TEST_F(JackIntegration, RecordsFromAJackPortWithThru)
{
    rvSetTiming(20, 1);  // 3 s steps: the note comes while the first column plays, however busy the machine
    ASSERT_EQ(play(PLAY_RECORD), 1) << ::testing::PrintToString(boxes_.texts());
    std::vector<PostedMessage> notes;  // every WM_ENGINE_NOTE, in order
    const auto keyAndVelocity = [](uint32_t message) {
        return intptr_t((message >> 8 & 0xFF) | (message >> 16) << 16);
    };
    const auto recorded = [&](uint32_t message, std::chrono::milliseconds limit) {
        return pumpUntil(
            [&] {
                for (const PostedMessage& note : takeMessages(WM_ENGINE_NOTE)) notes.push_back(note);
                return std::any_of(notes.begin(), notes.end(),
                                   [&](const PostedMessage& note) { return note.lParam == keyAndVelocity(message); });
            },
            limit);
    };
    // Our input hears the probe from one of the cycles after it connected: a first note,
    // played again until one comes through, shows that it does.
    bool primed = false;
    for (const auto limit = std::chrono::steady_clock::now() + 10s;
         !primed && std::chrono::steady_clock::now() < limit;) {
        probe_->play(Primer);
        primed = recorded(Primer, 200ms);
    }
    const uint32_t note = shortMessage(0x99, 38, 100);
    probe_->play(note);
    // Played in a later cycle, the marker comes after the note and its echo.
    probe_->play(Marker);
    const bool markerRecorded = recorded(Marker, 10s);
    const std::optional<std::vector<HeardEvent>> heard = probe_->heardUntil(mark_, Marker);
    rvStopPlay();

    // The notes between the first notes (late ones among them too) and the marker.
    const auto first = std::find_if(notes.begin(), notes.end(), [&](const PostedMessage& posted) {
        return posted.lParam != keyAndVelocity(Primer);
    });
    const auto last = std::find_if(
        first, notes.end(), [&](const PostedMessage& posted) { return posted.lParam == keyAndVelocity(Marker); });
    const std::vector<PostedMessage> between(first, last);
    const std::vector<HeardEvent> echoes = heard.value_or(std::vector<HeardEvent>{});
    const size_t echoed = size_t(
        std::count_if(echoes.begin(), echoes.end(), [&](const HeardEvent& event) { return event.message == note; }));
    if (serverDroppedCycles(!primed || !markerRecorded || !heard || between.size() != 1 || echoed != 1)) return;
    ASSERT_TRUE(primed) << "nothing the probe played reached the input";
    ASSERT_TRUE(markerRecorded && heard) << "the marker played after the note never came back";
    ASSERT_EQ(between.size(), 1u);
    EXPECT_EQ(between[0].lParam, intptr_t(38 | 100 << 16));
    EXPECT_EQ(between[0].wParam, 0u);
    EXPECT_EQ(echoed, 1u) << "thru sends the note once";
}

TEST_F(JackIntegration, RvtoolPlaysThroughTheJackPortGivenForTheRun)
{
    testing_support::TemporaryFolder folder;
    const std::filesystem::path work = folder.file("bar.rvx");
    ASSERT_TRUE(writeOneBarSong(work, 350, 4, {{0, 36}, {4, 38}}));  // 42 ms steps
    storeDevices("Users Synth", nullptr);
    const int ownPorts = probe_->portsOf("Tarvenoli");  // this program's client, when it has one
    ASSERT_GE(ownPorts, 0);
    const RvtoolRun run =
        runRvtool({"play", work.string(), "--pattern", "1", "--device", "JACK: probe:in", "--seconds", "0.5"});
    EXPECT_EQ(run.status, 0) << run.errors;
    // rvtool's client left the server before the process ended: a client that just ends makes
    // the server miss cycles for every client until it notices.
    EXPECT_EQ(probe_->portsOf("Tarvenoli"), ownPorts);
    EXPECT_EQ(run.output.rfind("beat 1 pattern 1\nbeat 2 pattern 1\nbeat 3 pattern 1\n", 0), 0u) << run.output;
    // The first two notes: the second, and the one note before it.
    const std::optional<std::vector<HeardEvent>> heard = probe_->heardUntil(mark_, noteOn(10, 38, 127));
    std::vector<uint32_t> before;
    for (const HeardEvent& event : heard.value_or(std::vector<HeardEvent>{}))
        if ((event.message & 0xF0) == 0x90) before.push_back(event.message);
    const std::vector<uint32_t> first = {noteOn(10, 36, 127)};
    if (!serverDroppedCycles(!heard || before != first)) {
        EXPECT_TRUE(heard) << "the second note never came";
        EXPECT_EQ(before, first);
    }
    EXPECT_EQ(platform::readSetting(platform::MidiSettingsKey, "Output"), "Users Synth");
}

TEST_F(JackIntegration, AnAuditionSoundsOnJack)
{
    rvSendMidiEvent(0x99, 42, 90);  // opens the output, sends, closes
    const std::optional<std::vector<HeardEvent>> heard = heardBeforeMarker(mark_);
    if (serverDroppedCycles(!heard || heard->size() != 1)) return;
    ASSERT_TRUE(heard) << "the marker sent after the audition never came";
    ASSERT_EQ(heard->size(), 1u);
    EXPECT_EQ((*heard)[0].message, noteOn(10, 42, 90));
}

TEST_F(JackIntegration, AConnectionMadeElsewhereSurvivesPlayAndStop)
{
    // The patchbay connects our port, there from the first use of the MIDI services; the
    // program plays into the port as it is.
    platform::midiOutGetNumDevs();
    ASSERT_TRUE(probe_->connect("Tarvenoli:out", "probe:in"));
    storeDevices("Tarvenoli Out", "JACK: probe:out", "OFF");
    setCell(0, 0, 0, 100);
    rvSetTiming(350, 16);  // 10 ms steps
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const size_t before = probe_->heardCount();
        ASSERT_EQ(play(PLAY_PATTERN), 1) << ::testing::PrintToString(boxes_.texts());
        probe_->waitForHeard(before, 2);  // the first step's cut and note
        rvStopPlay();
        const std::optional<std::vector<HeardEvent>> heard = heardBeforeMarker(before);
        std::vector<uint32_t> notes;
        for (const HeardEvent& event : heard.value_or(std::vector<HeardEvent>{}))
            if (event.message != allNotesOff(10)) notes.push_back(event.message);
        if (serverDroppedCycles(notes.empty())) return;
        ASSERT_FALSE(notes.empty()) << "nothing came through the connection after a stop";
        EXPECT_EQ(notes[0], noteOn(10, 35, 100));
    }
}

TEST_F(JackTransportFollow, TransportStartStopAndLocateDriveTheSong)
{
    probe_->transport("locate " + std::to_string(2 * MeasureFrames));
    probe_->transport("start");
    ASSERT_TRUE(followUntil([&] { return firstBeatAfterLocate(0).has_value(); }))
        << "the transport's start played nothing:" << seenText();
    EXPECT_TRUE(doc().session.SongFollow);
    EXPECT_EQ(firstBeatAfterLocate(0), packWords(1, 3)) << "beat 1 of measure 3, pattern 3";

    // Located while rolling, past the song's end: its last measure.
    probe_->transport("locate " + std::to_string(9 * MeasureFrames));
    ASSERT_TRUE(followUntil([&] { return firstBeatAfterLocate(1).has_value(); }))
        << "the locate moved nothing:" << seenText();
    EXPECT_EQ(firstBeatAfterLocate(1), packWords(1, 4)) << "beat 1 of measure 4, pattern 4:" << seenText();
    EXPECT_TRUE(doc().session.IsPlaying);

    probe_->transport("stop");
    ASSERT_TRUE(followUntil([&] { return count(WM_ENGINE_STOPPED) == 1 && !doc().session.IsPlaying; }))
        << "the transport's stop did not stop the song";
    EXPECT_FALSE(doc().session.SongFollow);
}

TEST_F(JackTransportFollow, OurPlayAndStopDriveTheTransport)
{
    ASSERT_EQ(playSong(doc(), 2), NoWarning);
    ASSERT_TRUE(doc().session.IsPlaying) << ::testing::PrintToString(boxes_.texts());
    // We are the timebase master: bar 3 at our tempo, from the frame where measure 3 begins.
    const ProbeProcess::Transport rolling = probe_->waitForTransport(
        [](const ProbeProcess::Transport& t) { return t.state == JackTransportRolling && t.bar != 0; });
    EXPECT_EQ(rolling.state, JackTransportRolling);
    EXPECT_GE(rolling.frame, 2 * MeasureFrames);
    EXPECT_EQ(rolling.bar, 3);
    EXPECT_EQ(rolling.beatsPerMinute, 60);
    EXPECT_EQ(probe_->timebaseTaken(), 1);

    // Our own start comes back as the transport's start and changes nothing.
    ASSERT_TRUE(followUntil([&] { return count(engine::WM_ENGINE_TRANSPORT) >= 1; }));
    EXPECT_TRUE(doc().session.IsPlaying);
    EXPECT_EQ(count(WM_ENGINE_STOPPED), 0u);

    // Located while we publish the bars: the song goes to the bar of the new place, measure 2.
    probe_->transport("locate " + std::to_string(MeasureFrames));
    ASSERT_TRUE(followUntil([&] { return firstBeatAfterLocate(1).has_value(); }))
        << "the locate moved nothing:" << seenText();
    EXPECT_EQ(firstBeatAfterLocate(1), packWords(1, 2)) << seenText();

    // A new tempo bends the bars where the transport is (at 120 BPM from the start, 4 s is bar 3).
    doc().values.Tempo = 120;
    rvSetTiming(120, division_);
    engine::retimeTransport(120, beats_);
    const ProbeProcess::Transport faster =
        probe_->waitForTransport([](const ProbeProcess::Transport& t) { return t.beatsPerMinute == 120; });
    EXPECT_EQ(faster.beatsPerMinute, 120);
    EXPECT_EQ(faster.bar, 2);

    const size_t events = count(engine::WM_ENGINE_TRANSPORT);
    stopPlayback(doc());
    ASSERT_TRUE(followUntil([&] {
        return count(WM_ENGINE_STOPPED) == 1 && count(engine::WM_ENGINE_TRANSPORT) > events;
    })) << "the transport did not stop:"
        << seenText();
    EXPECT_FALSE(doc().session.IsPlaying) << "our own stop came back and started the song again";
    EXPECT_EQ(probe_->waitForTransport([](const ProbeProcess::Transport& t) { return t.state == JackTransportStopped; })
                  .state,
              JackTransportStopped);
    EXPECT_EQ(probe_->timebaseTaken(), 0) << "the timebase was not given up";

    // A pattern is no place on the transport's time line: it leaves the transport alone.
    ASSERT_TRUE(playPattern(doc(), 0));
    EXPECT_FALSE(engine::transportRolling());
    stopPlayback(doc());
}

// The song that waits for the transport holds the JACK output: an audition sounds through it, a
// pattern takes it over and gives it back, and after the transport's start and stop it waits
// for the next start.
TEST_F(JackTransportFollow, ASongWaitingForTheTransportGivesWayAndWaitsAgainAfterItPlayed)
{
    ASSERT_TRUE(armSongForTransport(doc()));
    rvSendMidiEvent(0x99, 42, 90);
    const std::optional<std::vector<HeardEvent>> audition = heardBeforeMarker(mark_);
    EXPECT_EQ(engine::armedSong(), engine::ArmedSong::Waiting);

    ASSERT_TRUE(playPattern(doc(), 0));
    EXPECT_EQ(engine::armedSong(), engine::ArmedSong::None);
    stopPlayback(doc());
    ASSERT_TRUE(followUntil([&] { return count(WM_ENGINE_STOPPED) == 1; }));
    EXPECT_EQ(engine::armedSong(), engine::ArmedSong::Waiting) << "the song does not wait again after the pattern";

    probe_->transport("start");
    ASSERT_TRUE(followUntil([&] { return doc().session.IsPlaying; })) << seenText();
    EXPECT_EQ(engine::armedSong(), engine::ArmedSong::Playing);
    probe_->transport("stop");
    ASSERT_TRUE(followUntil([&] { return count(WM_ENGINE_STOPPED) == 2 && !doc().session.IsPlaying; })) << seenText();
    EXPECT_EQ(engine::armedSong(), engine::ArmedSong::Waiting) << "the song does not wait for the next start";

    if (serverDroppedCycles(!audition || audition->size() != 1)) return;
    ASSERT_TRUE(audition) << "the marker sent after the audition never came";
    ASSERT_EQ(audition->size(), 1u);
    EXPECT_EQ((*audition)[0].message, noteOn(10, 42, 90));
}

}  // namespace
}  // namespace engine_tests
