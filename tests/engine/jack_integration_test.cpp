// The engine against a private JACK server: the output port is chosen by name through the
// settings, and a second client of our own hears the steps and plays into the input.
#include <algorithm>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "document/playback.h"
#include "document/transport_follower.h"
#include "engine/clock_agreement.h"
#include "engine/engine_commands_support.h"
#include "engine/engine_test_fixture.h"
#include "engine/pelosyn.h"
#include "engine/transport_follow.h"
#include "platform/midi_services.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"
#include "support/private_jack_server.h"
#include "support/test_support.h"

extern char** environ;

namespace engine_tests {
namespace {

using namespace std::chrono_literals;

constexpr int SampleRate = testing_support::PrivateJackServer::SampleRate;

struct HeardEvent {
    uint32_t message;
    jack_nframes_t frame;  // absolute frame time
};

constexpr const char* ProbeVariable = "TARVENOLI_JACK_PROBE";

// Notes no test plays otherwise: a first note that shows a new connection carries data, and a
// last one sent after the messages under test, which one port delivers after all of them.
constexpr uint32_t Primer = noteOn(10, 126, 1);
constexpr uint32_t Marker = noteOn(10, 127, 1);

// The second client, run in a process of its own (this program again, see JackProbe.Serve)
// so that no two JACK clients share one process: "probe:in" hears what the engine sends and
// reports "heard FRAME MESSAGE" lines; a "play MESSAGE" line on its input plays one message
// from "probe:out", and "played" tells when a cycle has.
class ProbeClient {
public:
    bool open()
    {
        jack_set_error_function([](const char*) {});
        for (int attempt = 0; attempt < 100 && !client_; ++attempt) {
            client_ = jack_client_open("probe", JackNoStartServer, nullptr);
            if (!client_) std::this_thread::sleep_for(50ms);
        }
        if (!client_) return false;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &ProbeClient::process, this);
        jack_set_xrun_callback(client_, &ProbeClient::xrun, this);
        return in_ && out_ && jack_activate(client_) == 0;
    }
    ~ProbeClient()
    {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    void playNote(uint32_t message) { toPlay_.store(message); }
    bool connect(const char* from, const char* to) { return jack_connect(client_, from, to) == 0; }
    // As the jack_transport program drives the transport.
    void startTransport() { jack_transport_start(client_); }
    void stopTransport() { jack_transport_stop(client_); }
    void locate(jack_nframes_t frame) { jack_transport_locate(client_, frame); }
    // "transport STATE FRAME BAR BPM"; BAR and BPM 0 when no timebase master publishes them.
    void reportTransport()
    {
        jack_position_t position{};
        const jack_transport_state_t state = jack_transport_query(client_, &position);
        const bool bbt = (position.valid & JackPositionBBT) != 0;
        std::printf("transport %d %u %d %.0f\n", int(state), position.frame, bbt ? position.bar : 0,
                    bbt ? position.beats_per_minute : 0.0);
    }
    // How many ports of clients named `prefix`... the server has now.
    int portsOf(const char* prefix)
    {
        const std::string pattern = std::string("^") + prefix;
        const char** ports = jack_get_ports(client_, pattern.c_str(), nullptr, 0);
        int count = 0;
        for (; ports && ports[count]; ++count) {
        }
        if (ports) jack_free(ports);
        return count;
    }
    // Whether another client is the timebase master: the probe can take it only when not.
    bool timebaseTaken()
    {
        const auto publishNothing = [](jack_transport_state_t, jack_nframes_t, jack_position_t*, int, void*) {};
        if (jack_set_timebase_callback(client_, 1, publishNothing, nullptr) != 0) return true;
        jack_release_timebase(client_);
        return false;
    }
    size_t heardCount() const { return count_.load(std::memory_order_acquire); }
    const HeardEvent& event(size_t index) const { return events_[index]; }
    int xruns() const { return xruns_.load(std::memory_order_acquire); }
    int played() const { return played_.load(std::memory_order_acquire); }

private:
    static int xrun(void* self)
    {
        static_cast<ProbeClient*>(self)->xruns_.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }
    static int process(jack_nframes_t frames, void* self) { return static_cast<ProbeClient*>(self)->run(frames); }
    int run(jack_nframes_t frames)
    {
        const jack_nframes_t start = jack_last_frame_time(client_);
        void* input = jack_port_get_buffer(in_, frames);
        const uint32_t events = jack_midi_get_event_count(input);
        for (uint32_t i = 0; i < events; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, input, i) != 0 || event.size == 0) continue;
            uint32_t message = 0;
            for (size_t b = 0; b < event.size && b < 3; ++b) message |= uint32_t(event.buffer[b]) << (8 * b);
            const size_t slot = count_.load(std::memory_order_relaxed);
            if (slot < events_.size()) {
                events_[slot] = {message, start + event.time};
                count_.store(slot + 1, std::memory_order_release);
            }
        }
        void* output = jack_port_get_buffer(out_, frames);
        jack_midi_clear_buffer(output);
        if (const uint32_t message = toPlay_.exchange(0)) {
            const jack_midi_data_t bytes[3] = {jack_midi_data_t(message), jack_midi_data_t(message >> 8),
                                               jack_midi_data_t(message >> 16)};
            jack_midi_event_write(output, 0, bytes, 3);
            played_.fetch_add(1, std::memory_order_acq_rel);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::array<HeardEvent, 8192> events_{};
    std::atomic<size_t> count_{0};
    std::atomic<uint32_t> toPlay_{0};
    std::atomic<int> xruns_{0};
    std::atomic<int> played_{0};
};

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
    int xrunsReported = 0;
    int playsReported = 0;
    while (!done.load()) {
        for (; reported < probe.heardCount(); ++reported)
            std::printf("heard %u %x\n", probe.event(reported).frame, probe.event(reported).message);
        for (; xrunsReported < probe.xruns(); ++xrunsReported) std::printf("xrun\n");
        for (; playsReported < probe.played(); ++playsReported) std::printf("played\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(2ms);
    }
    commands.join();
}

// The parent's side of the probe process.
class ProbeProcess {
public:
    bool start()
    {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        setenv(ProbeVariable, "1", 1);
        const char* argv[] = {"tests_engine", "--gtest_filter=JackProbe.Serve", nullptr};
        const int spawned = posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, const_cast<char**>(argv), environ);
        unsetenv(ProbeVariable);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        if (spawned != 0) return false;
        commands_ = fdopen(toChild[1], "w");
        reports_ = fdopen(fromChild[0], "r");
        reader_ = std::thread([this] { readReports(); });
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return ready_ || ended_; }) && ready_;
    }
    ~ProbeProcess()
    {
        if (commands_) std::fclose(commands_);
        if (reader_.joinable()) reader_.join();
        if (reports_) std::fclose(reports_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // Plays `message` from "probe:out"; returns once a cycle has played it, or after a while.
    void play(uint32_t message)
    {
        std::unique_lock lock(mutex_);
        const int before = played_;
        std::fprintf(commands_, "play %x\n", message);
        std::fflush(commands_);
        changed_.wait_for(lock, 5s, [&] { return played_ > before || ended_; });
    }
    // Connects two ports as a patchbay would; true when the server did.
    bool connect(const char* from, const char* to)
    {
        std::unique_lock lock(mutex_);
        connected_ = -1;
        std::fprintf(commands_, "connect %s %s\n", from, to);
        std::fflush(commands_);
        return changed_.wait_for(lock, 5s, [this] { return connected_ >= 0 || ended_; }) && connected_ == 1;
    }
    // A line for the probe's transport: "start", "stop" or "locate FRAME".
    void transport(const std::string& command)
    {
        std::fprintf(commands_, "%s\n", command.c_str());
        std::fflush(commands_);
    }
    struct Transport {
        int state = -1;  // a jack_transport_state_t; -1: the probe did not answer
        unsigned frame = 0;
        int bar = 0;
        int beatsPerMinute = 0;
    };
    Transport queryTransport()
    {
        std::unique_lock lock(mutex_);
        transport_ = {};
        std::fprintf(commands_, "query\n");
        std::fflush(commands_);
        changed_.wait_for(lock, 5s, [this] { return transport_.state >= 0 || ended_; });
        return transport_;
    }
    // Asks until the transport is as `wanted` says, for a while; gives the last answer.
    template <typename Wanted>
    Transport waitForTransport(Wanted wanted)
    {
        const auto limit = std::chrono::steady_clock::now() + 5s;
        Transport seen = queryTransport();
        while (!wanted(seen) && seen.state >= 0 && std::chrono::steady_clock::now() < limit) seen = queryTransport();
        return seen;
    }
    // Whether some client is the timebase master (-1: no answer).
    int timebaseTaken()
    {
        std::unique_lock lock(mutex_);
        master_ = -1;
        std::fprintf(commands_, "master\n");
        std::fflush(commands_);
        changed_.wait_for(lock, 5s, [this] { return master_ >= 0 || ended_; });
        return master_;
    }
    // How many ports of clients named `prefix`... the server has (-1: no answer).
    int portsOf(const char* prefix)
    {
        std::unique_lock lock(mutex_);
        ports_ = -1;
        std::fprintf(commands_, "ports %s\n", prefix);
        std::fflush(commands_);
        changed_.wait_for(lock, 5s, [this] { return ports_ >= 0 || ended_; });
        return ports_;
    }
    // Waits until "probe:in" has heard `count` events after the first `from`, or a while.
    void waitForHeard(size_t from, size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 3s, [&] { return heard_.size() >= from + count || ended_; });
    }
    size_t heardCount()
    {
        std::lock_guard lock(mutex_);
        return heard_.size();
    }
    // What "probe:in" heard after the first `from` events and before the next `message`, once
    // that came; none when it did not come for a while.
    std::optional<std::vector<HeardEvent>> heardUntil(size_t from, uint32_t message)
    {
        std::unique_lock lock(mutex_);
        const auto first = [&] { return heard_.begin() + long(std::min(from, heard_.size())); };
        const auto found = [&] {
            return std::find_if(first(), heard_.end(),
                                [&](const HeardEvent& event) { return event.message == message; });
        };
        changed_.wait_for(lock, 10s, [&] { return ended_ || found() != heard_.end(); });
        const auto until = found();
        if (until == heard_.end()) return std::nullopt;
        return std::vector<HeardEvent>(first(), until);
    }
    // Cycles the server reported as missed by some client; it tells every client a little
    // after the cycle, so when data went wrong this waits a moment for the report.
    int xrunsSince(int mark, bool wrong)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, wrong ? 500ms : 0ms, [&] { return xruns_ > mark || ended_; });
        return xruns_ - mark;
    }

private:
    void readReports()
    {
        char line[128];
        while (std::fgets(line, sizeof line, reports_)) {
            unsigned frame = 0, message = 0;
            std::lock_guard lock(mutex_);
            if (std::strncmp(line, "ready", 5) == 0)
                ready_ = true;
            else if (std::sscanf(line, "heard %u %x", &frame, &message) == 2)
                heard_.push_back({message, frame});
            else if (std::strncmp(line, "xrun", 4) == 0)
                ++xruns_;
            else if (std::strncmp(line, "played", 6) == 0)
                ++played_;
            else if (int ok = 0; std::sscanf(line, "connected %d", &ok) == 1)
                connected_ = ok;
            else if (Transport t;
                     std::sscanf(line, "transport %d %u %d %d", &t.state, &t.frame, &t.bar, &t.beatsPerMinute) == 4)
                transport_ = t;
            else if (int taken = 0; std::sscanf(line, "master %d", &taken) == 1)
                master_ = taken;
            else if (int ports = 0; std::sscanf(line, "ports %d", &ports) == 1)
                ports_ = ports;
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    pid_t pid_ = 0;
    FILE* commands_ = nullptr;
    FILE* reports_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool ended_ = false;
    int xruns_ = 0;
    int played_ = 0;
    int connected_ = -1;
    Transport transport_;
    int master_ = -1;
    int ports_ = -1;
    std::vector<HeardEvent> heard_;
};

// One server and one probe for the suite: the engine's JACK client stays with the server.
class JackIntegration : public EngineTest {
protected:
    JackIntegration() : EngineTest(false) {}
    static void SetUpTestSuite()
    {
        server_ = new testing_support::PrivateJackServer;
        probe_ = new ProbeProcess;
        probeOpen_ = server_->started() && probe_->start();
    }
    static void TearDownTestSuite()
    {
        delete probe_;
        // The engine's JACK client (a listing opens it while the server runs) is told that the
        // server went, which loses its outputs; the next listing then closes it, as after any
        // server that stops.
        const bool serverRan = server_->started();
        platform::midiOutGetNumDevs();
        const uint32_t lost = platform::midiOutLostCount();
        delete server_;
        for (const auto limit = std::chrono::steady_clock::now() + 10s;
             serverRan && platform::midiOutLostCount() == lost && std::chrono::steady_clock::now() < limit;)
            std::this_thread::sleep_for(1ms);
        platform::midiOutGetNumDevs();
    }
    void SetUp() override
    {
        if (!server_->started()) GTEST_SKIP() << "jackd is not installed";
        ASSERT_TRUE(probeOpen_);
        EngineTest::SetUp();
        storeDevices("JACK: probe:in", "JACK: probe:out", "ON");
        mark_ = probe_->heardCount();
        xrunMark_ = probe_->xrunsSince(0, false);
    }
    // True, with the figures on record, when the server dropped a cycle during the test: what
    // a dropped cycle carried is lost or repeated, so exact checks cannot hold.
    bool serverDroppedCycles(bool wrong)
    {
        const int xruns = probe_->xrunsSince(xrunMark_, wrong);
        if (xruns > 0) {
            RecordProperty("xruns", xruns);
            std::printf("JACK server reported %d xrun(s) during the test\n", xruns);
        }
        return xruns > 0;
    }
    // Runs the posted messages as the frame does until `done` holds; false after `limit`.
    template <typename Done>
    bool pumpUntil(Done done, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        pollfd wake{platform::messageWakeDescriptor(), POLLIN, 0};
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            poll(&wake, 1, 5);
            drain();
        }
        return true;
    }
    // What "probe:in" heard after the first `from` events and before a marker note the engine
    // sends after them, once the marker came (see ProbeProcess::heardUntil). The marker opens
    // the output after the engine closed it, and closing lets what was queued sound first, so
    // the marker sounds in a later cycle than anything the engine sent before.
    std::optional<std::vector<HeardEvent>> heardBeforeMarker(size_t from)
    {
        rvSendMidiEvent(Marker & 0xFF, Marker >> 8 & 0xFF, Marker >> 16);
        return probe_->heardUntil(from, Marker);
    }

    static testing_support::PrivateJackServer* server_;
    static ProbeProcess* probe_;
    static bool probeOpen_;
    size_t mark_ = 0;
    int xrunMark_ = 0;
};
testing_support::PrivateJackServer* JackIntegration::server_ = nullptr;
ProbeProcess* JackIntegration::probe_ = nullptr;
bool JackIntegration::probeOpen_ = false;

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
    division_ = AgreementDivision;
    beats_ = AgreementBeats;
    for (const AgreementCase& c : agreementCases()) {
        SCOPED_TRACE(c.name);
        document_.reset(allocateDocument());
        InitDocument(doc());
        fillAgreementDocument(doc());
        c.arrange(doc());
        const std::vector<uint32_t> expected = messagesOf(renderedEvents(doc(), c, SampleRate));
        const size_t from = probe_->heardCount();
        const int xrunMark = probe_->xrunsSince(0, false);
        // Steps of 20 ms (tempo 1500 of Division 2 is out of the document's range; the engine plays it).
        rvSetTiming(c.tempo * 5, AgreementDivision);
        takeMessages();  // the stop of the case before
        ASSERT_EQ(play(c.mode), 1) << ::testing::PrintToString(boxes_.texts());
        if (c.mode == PLAY_SONG)
            pumpUntil([&] { return !takeMessages(WM_ENGINE_STOPPED).empty(); });
        else
            pumpUntil([&] { return probe_->heardCount() >= from + expected.size(); });
        rvStopPlay();
        const std::optional<std::vector<HeardEvent>> heard = heardBeforeMarker(from);
        std::vector<uint32_t> messages;
        for (const HeardEvent& event : heard.value_or(std::vector<HeardEvent>{})) messages.push_back(event.message);
        if (c.mode == PLAY_PATTERN) messages.resize(std::min(messages.size(), expected.size()));
        const bool wrong = messages != expected;
        xrunMark_ = xrunMark;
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

// The program following the transport: the test runs the posted messages as the frame does.
// A song of four measures of patterns 1 to 4 at 60 BPM in 4/4: a measure lasts 4 s, 192000 frames.
class JackTransportFollow : public JackIntegration {
protected:
    static constexpr unsigned MeasureFrames = 4 * SampleRate;

    void SetUp() override
    {
        JackIntegration::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        platform::writeSetting(platform::MidiSettingsKey, "Follow JACK Transport", "ON");
        engine::applyFollowTransportSetting();
        Document& d = doc();
        d.values.Tempo = 60;
        d.values.Division = division_;
        d.values.BeatsPerMeasure = beats_;
        d.session.Channel = uint16_t(channel_);
        for (int entry = 0; entry < 4; ++entry) d.tables.songVector[entry] = uint8_t(entry + 1);
        rvSetTiming(60, division_);
    }
    void TearDown() override
    {
        if (doc().session.IsPlaying) stopPlayback(doc());
        followUntil([] { return !engine::transportRolling(); });
        platform::writeSetting(platform::MidiSettingsKey, "Follow JACK Transport", "OFF");
        engine::applyFollowTransportSetting();
        JackIntegration::TearDown();
    }

    // Follows the posted messages as the frame does until `done` holds; false after a while.
    template <typename Done>
    bool followUntil(Done done)
    {
        return pumpUntil([&] {
            for (const PostedMessage& posted : takeMessages()) {
                seen_.push_back(posted);
                if (posted.message == engine::WM_ENGINE_TRANSPORT)
                    follower_.transportMoved(doc(), platform::TransportChange(posted.wParam & 0xFF),
                                             int32_t(posted.wParam >> 8), posted.lParam);
                else if (posted.message == WM_ENGINE_STOPPED)
                    follower_.playbackStopped(doc());
            }
            return done();
        });
    }
    size_t count(uint32_t message) const
    {
        return size_t(
            std::count_if(seen_.begin(), seen_.end(), [&](const PostedMessage& m) { return m.message == message; }));
    }
    // What came, in order, for a failure's message: transport changes with their bar and
    // position, beats with their pattern, stops.
    std::string seenText() const
    {
        std::string text;
        for (const PostedMessage& posted : seen_) {
            if (posted.message == engine::WM_ENGINE_TRANSPORT)
                text += " transport" + std::to_string(posted.wParam & 0xFF) + "@bar" +
                        std::to_string(posted.wParam >> 8) + "/" + std::to_string(posted.lParam) + "us";
            else if (posted.message == WM_ENGINE_BEAT)
                text += " beat" + std::to_string(posted.lParam & 0xFFFF) + "/p" + std::to_string(posted.lParam >> 16);
            else if (posted.message == WM_ENGINE_STOPPED)
                text += " stopped";
        }
        return text;
    }
    // The first beat after the `stops`-th WM_ENGINE_STOPPED, or none.
    std::optional<intptr_t> firstBeatAfterStop(size_t stops) const
    {
        size_t stopped = 0;
        for (const PostedMessage& posted : seen_) {
            if (posted.message == WM_ENGINE_STOPPED) ++stopped;
            if (posted.message == WM_ENGINE_BEAT && stopped == stops) return posted.lParam;
        }
        return std::nullopt;
    }

    TransportFollower follower_;
    std::vector<PostedMessage> seen_;
};

TEST_F(JackTransportFollow, TransportStartStopAndLocateDriveTheSong)
{
    probe_->transport("locate " + std::to_string(2 * MeasureFrames));
    probe_->transport("start");
    ASSERT_TRUE(followUntil([&] { return firstBeatAfterStop(0).has_value(); }))
        << "the transport's start played nothing:" << seenText();
    EXPECT_TRUE(doc().session.SongFollow);
    EXPECT_EQ(firstBeatAfterStop(0), packWords(1, 3)) << "beat 1 of measure 3, pattern 3";

    // Located while rolling, past the song's end: its last measure.
    probe_->transport("locate " + std::to_string(9 * MeasureFrames));
    ASSERT_TRUE(followUntil([&] { return firstBeatAfterStop(1).has_value(); }))
        << "the locate moved nothing:" << seenText();
    EXPECT_EQ(firstBeatAfterStop(1), packWords(1, 4)) << "beat 1 of measure 4, pattern 4:" << seenText();
    EXPECT_TRUE(doc().session.IsPlaying);

    probe_->transport("stop");
    ASSERT_TRUE(followUntil([&] { return count(WM_ENGINE_STOPPED) == 2 && !doc().session.IsPlaying; }))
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
    ASSERT_TRUE(followUntil([&] { return firstBeatAfterStop(1).has_value(); }))
        << "the locate moved nothing:" << seenText();
    EXPECT_EQ(firstBeatAfterStop(1), packWords(1, 2)) << seenText();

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
        return count(WM_ENGINE_STOPPED) == 2 && count(engine::WM_ENGINE_TRANSPORT) > events;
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

}  // namespace
}  // namespace engine_tests
