#pragma once
// The JACK test rig: a private server, and a probe client in a process of its own that hears
// what the engine sends, plays into its input, drives the transport and records it.
#include <gtest/gtest.h>

#include <algorithm>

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

using namespace std::chrono_literals;

constexpr int SampleRate = testing_support::PrivateJackServer::SampleRate;

struct HeardEvent {
    uint32_t message;
    jack_nframes_t frame;  // absolute frame time
};

// The transport as one process cycle of the probe saw it.
struct TransportCycle {
    jack_nframes_t start = 0;  // the cycle's first frame, absolute
    int state = 0;             // a jack_transport_state_t
    jack_nframes_t frame = 0;
    bool bbt = false;  // bar, beat, tick and tempo published
    int bar = 0, beat = 0, tick = 0;
    double beatsPerMinute = 0;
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
    // The next cycle takes `ms` milliseconds longer than the server waits: a dropped cycle.
    void stall(int ms) { stallMs_.store(ms); }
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
    size_t cycleCount() const { return cycleCount_.load(std::memory_order_acquire); }
    const TransportCycle& cycle(size_t index) const { return cycles_[index]; }

private:
    static int xrun(void* self)
    {
        static_cast<ProbeClient*>(self)->xruns_.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }
    static int process(jack_nframes_t frames, void* self) { return static_cast<ProbeClient*>(self)->run(frames); }
    // Every cycle while the transport moves or has just changed, as the recorder of a sync test.
    void recordTransport(jack_nframes_t start)
    {
        jack_position_t position{};
        TransportCycle cycle;
        cycle.start = start;
        cycle.state = int(jack_transport_query(client_, &position));
        cycle.frame = position.frame;
        cycle.bbt = (position.valid & JackPositionBBT) != 0;
        if (cycle.bbt) {
            cycle.bar = position.bar;
            cycle.beat = position.beat;
            cycle.tick = position.tick;
            cycle.beatsPerMinute = position.beats_per_minute;
        }
        const bool changed = cycle.state != lastState_ || cycle.frame != lastFrame_;
        lastState_ = cycle.state;
        lastFrame_ = cycle.frame;
        const size_t slot = cycleCount_.load(std::memory_order_relaxed);
        if (changed && slot < cycles_.size()) {
            cycles_[slot] = cycle;
            cycleCount_.store(slot + 1, std::memory_order_release);
        }
    }

    int run(jack_nframes_t frames)
    {
        const jack_nframes_t start = jack_last_frame_time(client_);
        recordTransport(start);
        if (const int ms = stallMs_.exchange(0)) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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
    std::atomic<int> stallMs_{0};
    std::array<TransportCycle, 32768> cycles_{};
    std::atomic<size_t> cycleCount_{0};
    int lastState_ = -1;  // process thread only
    jack_nframes_t lastFrame_ = 0;
    std::atomic<int> xruns_{0};
    std::atomic<int> played_{0};
};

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
    // Everything heard and every transport cycle recorded so far.
    std::vector<HeardEvent> heard()
    {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    std::vector<TransportCycle> cycles()
    {
        std::lock_guard lock(mutex_);
        return cycles_;
    }
    // Waits until a recorded cycle after the first `from` satisfies `wanted`, or a while.
    template <typename Wanted>
    bool waitForCycle(size_t from, Wanted wanted)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] {
            return ended_ || std::any_of(cycles_.begin() + long(std::min(from, cycles_.size())), cycles_.end(), wanted);
        }) && !ended_;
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
            else if (TransportCycle c; readCycle(line, c))
                cycles_.push_back(c);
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

    static bool readCycle(const char* line, TransportCycle& c)
    {
        int bbt = 0;
        if (std::sscanf(line, "cycle %u %d %u %d %d %d %d %lf", &c.start, &c.state, &c.frame, &bbt, &c.bar, &c.beat,
                        &c.tick, &c.beatsPerMinute) != 8)
            return false;
        c.bbt = bbt != 0;
        return true;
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
    std::vector<TransportCycle> cycles_;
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

    // A fresh document as the agreement case `c` arranges it.
    void arrangeAgreementCase(const AgreementCase& c)
    {
        division_ = AgreementDivision;
        beats_ = AgreementBeats;
        document_.reset(allocateDocument());
        InitDocument(doc());
        fillAgreementDocument(doc());
        c.arrange(doc());
    }
    // Plays the arranged case at `tempo`, a song to its end and a pattern until `events` have
    // sounded, and gives what the probe heard of it; the xruns count from the case's start.
    std::optional<std::vector<HeardEvent>> playAgreementCase(const AgreementCase& c, uint16_t tempo, size_t events)
    {
        const size_t from = probe_->heardCount();
        xrunMark_ = probe_->xrunsSince(0, false);
        rvSetTiming(tempo, AgreementDivision);
        takeMessages();  // the stop of the case before
        if (play(c.mode) != 1) {
            ADD_FAILURE() << ::testing::PrintToString(boxes_.texts());
            return std::nullopt;
        }
        if (c.mode == PLAY_SONG)
            pumpUntil([&] { return !takeMessages(WM_ENGINE_STOPPED).empty(); });
        else
            pumpUntil([&] { return probe_->heardCount() >= from + events; });
        rvStopPlay();
        return heardBeforeMarker(from);
    }

    static testing_support::PrivateJackServer* server_;
    static ProbeProcess* probe_;
    static bool probeOpen_;
    size_t mark_ = 0;
    int xrunMark_ = 0;
};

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
    // The first beat after the `locates`-th locate of the transport, or none.
    std::optional<intptr_t> firstBeatAfterLocate(size_t locates) const
    {
        size_t located = 0;
        for (const PostedMessage& posted : seen_) {
            if (posted.message == engine::WM_ENGINE_TRANSPORT &&
                platform::TransportChange(posted.wParam & 0xFF) == platform::TransportChange::Located)
                ++located;
            if (posted.message == WM_ENGINE_BEAT && located == locates) return posted.lParam;
        }
        return std::nullopt;
    }

    TransportFollower follower_;
    std::vector<PostedMessage> seen_;
};

}  // namespace engine_tests
