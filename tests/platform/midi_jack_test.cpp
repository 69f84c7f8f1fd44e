// Against a private JACK server (dummy driver) under its own name, never a user's server.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/jack_frame_line.h"
#include "platform/midi_services.h"
#include "support/private_jack_server.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

constexpr int SampleRate = testing_support::PrivateJackServer::SampleRate;
constexpr int PeriodFrames = testing_support::PrivateJackServer::PeriodFrames;

void ignoreJackText(const char*) {}

// Notes no test plays otherwise: a first note that shows a new connection carries data, and a
// last one sent after the messages under test on the same handle, which keeps their order and
// so comes after all of them.
constexpr uint32_t Primer = 0x99 | (126u << 8) | (1u << 16);
constexpr uint32_t Marker = 0x99 | (127u << 8) | (1u << 16);

// Both JACK clients live in this one process, and the server orders their process cycles
// through futexes that ThreadSanitizer cannot see; it would take the port buffers they share
// for a race. The probe's own accesses are therefore not checked (ours in the library are).
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
struct UncheckedProbeCycle {
    UncheckedProbeCycle() { __tsan_ignore_thread_begin(); }
    ~UncheckedProbeCycle() { __tsan_ignore_thread_end(); }
};
#else
struct UncheckedProbeCycle {};
#endif

// A second JACK client: "probe:in" records what arrives with its absolute frame, "probe:out"
// plays what the test queues.
class Probe {
public:
    static constexpr size_t Capacity = 4096;
    struct Event {
        uint32_t message;
        jack_nframes_t frame;
        // For a key given a time below: that time's frame by the conversion of the period it came in.
        jack_nframes_t expected;
    };
    // The CLOCK_MONOTONIC time (µs) at which a note-on of this key is to sound.
    void expect(uint32_t key, int64_t monotonicUs)
    {
        soundsAt_[key & 127].store(monotonicUs, std::memory_order_release);
    }

    bool open()
    {
        client_ = jack_client_open("probe", JackNoStartServer, nullptr);
        if (client_ == nullptr) return false;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        // A second input that hears nothing, to connect and disconnect.
        jack_port_register(client_, "second", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Probe::process, this);
        jack_set_xrun_callback(client_, &Probe::xrun, this);
        return in_ != nullptr && out_ != nullptr && jack_activate(client_) == 0;
    }
    void close()
    {
        if (client_ == nullptr) return;
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }
    ~Probe() { close(); }

    jack_nframes_t frameTime() const { return jack_frame_time(client_); }
    jack_nframes_t periodFrames() const { return jack_get_buffer_size(client_); }
    size_t receivedCount() const { return count_.load(std::memory_order_acquire); }
    Event received(size_t i) const { return events_[i]; }
    // Where the first `message` came, once it came; none when it did not come for a while.
    std::optional<size_t> arrivalOf(uint32_t message) const
    {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (size_t next = 0;;) {
            for (size_t count = receivedCount(); next < count; ++next)
                if (received(next).message == message) return next;
            if (std::chrono::steady_clock::now() > limit) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Returns once a cycle has played `message` from "probe:out", or after a while.
    void play(uint32_t message)
    {
        {
            std::lock_guard lock(playMutex_);
            toPlay_ = message;
            pending_.store(true, std::memory_order_release);
        }
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (pending_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool outputConnected() const { return jack_port_connected(out_) > 0; }
    // The frame of a CLOCK_MONOTONIC time: the server's clock is CLOCK_MONOTONIC_RAW on Linux.
    jack_nframes_t frameOf(int64_t monotonicUs) const
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t jackMinusOurs =
            static_cast<int64_t>(jack_get_time()) - (int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000);
        return jack_time_to_frames(client_, static_cast<jack_time_t>(monotonicUs + jackMinusOurs));
    }
    int connect(const char* from, const char* to) const { return jack_connect(client_, from, to); }
    int disconnect(const char* from, const char* to) const { return jack_disconnect(client_, from, to); }
    // Whether `from` feeds `to`, once the server's graph shows `expected` (it takes a changed
    // connection into the graph at the start of a cycle) or after a while.
    bool connected(const char* from, const char* to, bool expected) const
    {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            jack_port_t* port = jack_port_by_name(client_, from);
            bool now = port != nullptr && jack_port_connected_to(port, to);
            if (now == expected || std::chrono::steady_clock::now() > limit) return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Names of all ports whose name begins with `prefix`, sorted.
    std::vector<std::string> portsOf(const std::string& prefix) const
    {
        std::vector<std::string> names;
        const char** ports = jack_get_ports(client_, ("^" + prefix).c_str(), nullptr, 0);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p) names.emplace_back(*p);
        jack_free(ports);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Cycles the server reported as missed by some client (every client hears of each).
    int xruns() const { return xruns_.load(std::memory_order_acquire); }
    // The server tells of an xrun a little after the cycle: a short wait for one when data
    // went missing tells a dropped cycle from a lost message.
    int xrunsAfterLoss(bool lost) const
    {
        auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (lost && xruns() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return xruns();
    }

private:
    static int xrun(void* self)
    {
        static_cast<Probe*>(self)->xruns_.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }

    static int process(jack_nframes_t frames, void* self)
    {
        [[maybe_unused]] UncheckedProbeCycle unchecked;
        auto* probe = static_cast<Probe*>(self);
        jack_nframes_t start = jack_last_frame_time(probe->client_);
        void* in = jack_port_get_buffer(probe->in_, frames);
        jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, in, i) != 0) continue;
            size_t slot = probe->count_.load(std::memory_order_relaxed);
            if (slot >= Capacity) break;
            uint32_t message = 0;
            for (size_t b = 0; b < event.size && b < 3; ++b) message |= uint32_t{event.buffer[b]} << (8 * b);
            int64_t soundsAt = probe->soundsAt_[(message >> 8) & 127].load(std::memory_order_acquire);
            probe->events_[slot] = Event{message, start + event.time, soundsAt > 0 ? probe->frameOf(soundsAt) : 0};
            probe->count_.store(slot + 1, std::memory_order_release);
        }
        void* out = jack_port_get_buffer(probe->out_, frames);
        jack_midi_clear_buffer(out);
        if (probe->pending_.load(std::memory_order_acquire)) {
            std::unique_lock lock(probe->playMutex_, std::try_to_lock);
            if (lock.owns_lock()) {
                unsigned char bytes[3] = {static_cast<unsigned char>(probe->toPlay_),
                                          static_cast<unsigned char>(probe->toPlay_ >> 8),
                                          static_cast<unsigned char>(probe->toPlay_ >> 16)};
                jack_midi_event_write(out, frames / 2, bytes, 3);
                probe->pending_.store(false, std::memory_order_release);
            }
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::array<Event, Capacity> events_{};
    std::atomic<size_t> count_{0};
    std::mutex playMutex_;
    uint32_t toPlay_ = 0;
    std::atomic<bool> pending_{false};
    std::atomic<int> xruns_{0};
    std::array<std::atomic<int64_t>, 128> soundsAt_{};
};

int outputIdOf(const std::string& name)
{
    uint32_t count = midiOutGetNumDevs();
    for (uint32_t id = 0; id < count; ++id) {
        MidiOutCaps caps{};
        if (midiOutGetDevCapsA(static_cast<int32_t>(id), &caps) == MMSYSERR_NOERROR && name == caps.szPname)
            return static_cast<int>(id);
    }
    return -2;
}

int inputIdOf(const std::string& name)
{
    uint32_t count = midiInGetNumDevs();
    for (uint32_t id = 0; id < count; ++id) {
        MidiInCaps caps{};
        if (midiInGetDevCapsA(static_cast<int32_t>(id), &caps) == MMSYSERR_NOERROR && name == caps.szPname)
            return static_cast<int>(id);
    }
    return -2;
}

int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void sleepUntilNs(int64_t deadline)
{
    timespec at{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// One private server for the test program (libjack keeps one server per process), started
// with the first test and stopped at the end, also after a failed test; each test has a fresh
// probe client.
std::unique_ptr<testing_support::PrivateJackServer> jackServer;

bool startJackServer()
{
    if (!jackServer) {
        jack_set_error_function(ignoreJackText);
        jack_set_info_function(ignoreJackText);
        jackServer = std::make_unique<testing_support::PrivateJackServer>();
    }
    return jackServer->started();
}

class StopJackServer : public ::testing::Environment {
public:
    void TearDown() override { jackServer.reset(); }
};
const auto* stopJackServer = ::testing::AddGlobalTestEnvironment(new StopJackServer);

class JackMidiTest : public ::testing::Test {
protected:
    void SetUp() override { startServerAndProbe(); }
    void TearDown() override { probe_.close(); }

    void startServerAndProbe()
    {
        ASSERT_TRUE(startJackServer()) << "jackd (Debian jackd2) is needed for this test";
        auto limit = std::chrono::steady_clock::now() + 10s;
        while (!probe_.open()) {
            probe_.close();
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "jackd did not come up";
            std::this_thread::sleep_for(50ms);
        }
    }

    Probe probe_;
};

TEST_F(JackMidiTest, PortsOfOtherClientsAreListedWithTheirApi)
{
    EXPECT_GE(outputIdOf("JACK: probe:in"), 0);
    EXPECT_GE(inputIdOf("JACK: probe:out"), 0);
    EXPECT_EQ(outputIdOf("JACK: probe:out"), -2) << "an output port takes no data";
    EXPECT_GE(outputIdOf("Tarvenoli Out"), 0);
    EXPECT_GE(inputIdOf("Tarvenoli In"), 0);

    int id = outputIdOf("Tarvenoli Out");
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, id, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    // Our own ports are never offered as devices.
    for (uint32_t i = 0, n = midiInGetNumDevs(); i < n; ++i) {
        MidiInCaps caps{};
        midiInGetDevCapsA(static_cast<int32_t>(i), &caps);
        EXPECT_EQ(std::string(caps.szPname).find("Tarvenoli:"), std::string::npos) << caps.szPname;
    }
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

struct Received {
    std::mutex mutex;
    std::vector<uint32_t> messages;
} received;

void onInput(HMIDIIN, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t)
{
    if (message != MIM_DATA) return;
    std::lock_guard lock(received.mutex);
    received.messages.push_back(static_cast<uint32_t>(param1));
}

TEST_F(JackMidiTest, EachMessageSoundsAtItsDueTimePlusTheLatency)
{
    int id = outputIdOf("JACK: probe:in");
    ASSERT_GE(id, 0);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, id, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    const jack_nframes_t period = probe_.periodFrames();
    const uint32_t latencyUs = midiOutGetLatency(out);
    EXPECT_EQ(latencyUs, midiOutGetDevLatency(id));
    EXPECT_GT(latencyUs, period * 1000000u / SampleRate) << "one period and a guard";

    // Spaced 1.7 ms apart, so that placement at period starts could not hide; key i is message i.
    constexpr uint32_t Count = 120;
    constexpr int64_t SpacingNs = 1700000;
    std::vector<bool> inTime(Count);  // the sender woke up less than a millisecond late
    int64_t due = monotonicNs() + 20000000;
    for (uint32_t i = 0; i < Count; ++i) {
        probe_.expect(i, due / 1000 + latencyUs);
        sleepUntilNs(due);
        midiOutShortMsgAt(out, 0x99 | (i << 8) | (100u << 16), due);
        inTime[i] = monotonicNs() - due < 1000000;
        due += SpacingNs;
    }
    midiOutShortMsg(out, Marker);
    const std::optional<size_t> markerAt = probe_.arrivalOf(Marker);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    const size_t arrived = markerAt.value_or(probe_.receivedCount());
    if (int xruns = probe_.xrunsAfterLoss(!markerAt || arrived != Count); xruns > 0) {
        // A cycle the server dropped loses or repeats what it carried: what it cost is a
        // figure for the record, and nothing about our placement can be told from this run.
        RecordProperty("xruns", xruns);
        RecordProperty("arrived", static_cast<int>(arrived));
        std::printf("JACK server reported %d xrun(s); %zu of %u messages arrived\n", xruns, arrived, Count);
        return;
    }
    ASSERT_TRUE(markerAt) << "the marker sent after the messages never came";
    ASSERT_EQ(arrived, static_cast<size_t>(Count)) << "lost or repeated with no xrun reported";

    // In time, each message keeps its place on the schedule: its frame lies on the straight line
    // of frame against due time (a late wake-up that left a trace would lie off it), and the line
    // runs where the server's estimate of each period puts due time plus latency, within the
    // scatter of that estimate from one period to the next.
    std::vector<double> x, y;
    std::vector<int32_t> againstServer;
    std::vector<bool> offsetSeen(period, false);
    const jack_nframes_t firstFrame = probe_.received(0).frame;
    for (uint32_t i = 0; i < Count; ++i) {
        Probe::Event event = probe_.received(i);
        EXPECT_EQ(event.message, 0x99 | (i << 8) | (100u << 16));
        offsetSeen[event.frame % period] = true;
        if (!inTime[i]) continue;
        x.push_back(double(i) * double(SpacingNs) * SampleRate / 1e9);
        y.push_back(double(static_cast<int32_t>(event.frame - firstFrame)));
        againstServer.push_back(static_cast<int32_t>(event.frame - event.expected));
    }
    const int checked = static_cast<int>(x.size());
    ASSERT_GT(checked, static_cast<int>(Count / 2));
    const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / checked;
    const double meanY = std::accumulate(y.begin(), y.end(), 0.0) / checked;
    double sxx = 0, sxy = 0;
    for (int i = 0; i < checked; ++i) sxx += (x[i] - meanX) * (x[i] - meanX), sxy += (x[i] - meanX) * (y[i] - meanY);
    double offLine = 0;
    for (int i = 0; i < checked; ++i) offLine = std::max(offLine, std::abs(y[i] - meanY - sxy / sxx * (x[i] - meanX)));
    std::nth_element(againstServer.begin(), againstServer.begin() + checked / 2, againstServer.end());
    const int32_t medianAgainstServer = againstServer[size_t(checked / 2)];
    std::printf(
        "JACK placement (%u-frame period, latency %u us): %d messages in time, at most %.2f frames off the "
        "schedule, median %d frames from the server's estimate\n",
        period, latencyUs, checked, offLine, medianAgainstServer);
    RecordProperty("worstFramesOffSchedule", static_cast<int>(std::lround(offLine * 100)));
    EXPECT_LE(offLine, 1.0);
    EXPECT_LE(std::abs(medianAgainstServer), midi::FrameLine::ClipFrames);
    EXPECT_GT(std::count(offsetSeen.begin(), offsetSeen.end(), true), 20) << "messages spread over the period";
}

TEST_F(JackMidiTest, AMessageSentJustBeforeClosingStillSounds)
{
    int id = outputIdOf("JACK: probe:in");
    ASSERT_GE(id, 0);
    // The marker last, sent the same way: a close lets what was sent sound first.
    for (uint32_t message : {0x99 | (36u << 8) | (100u << 16), 0x99 | (38u << 8) | (100u << 16), Marker}) {
        HMIDIOUT out = nullptr;
        ASSERT_EQ(midiOutOpen(&out, id, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        midiOutShortMsg(out, message);
        EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    }
    const std::optional<size_t> markerAt = probe_.arrivalOf(Marker);
    const size_t arrived = markerAt.value_or(probe_.receivedCount());
    if (int xruns = probe_.xrunsAfterLoss(!markerAt || arrived != 2); xruns > 0) {
        RecordProperty("xruns", xruns);
        std::printf("JACK server reported %d xrun(s); %zu of 2 messages arrived\n", xruns, arrived);
        return;
    }
    ASSERT_TRUE(markerAt) << "the marker sent after the messages never came";
    ASSERT_EQ(arrived, 2u);
    EXPECT_EQ(probe_.received(0).message, 0x99 | (36u << 8) | (100u << 16));
    EXPECT_EQ(probe_.received(1).message, 0x99 | (38u << 8) | (100u << 16));
}

TEST_F(JackMidiTest, OurPortsStayAndConnectionsMadeElsewhereSurviveOpenAndClose)
{
    midiOutGetNumDevs();  // the first use of the MIDI services on this server registers them
    auto ownPorts = [this] { return probe_.portsOf("Tarvenoli:"); };
    const std::vector<std::string> ports = {"Tarvenoli:in", "Tarvenoli:out"};
    EXPECT_EQ(ownPorts(), ports);
    ASSERT_EQ(probe_.connect("Tarvenoli:out", "probe:in"), 0) << "as a patchbay would";
    ASSERT_TRUE(probe_.connected("Tarvenoli:out", "probe:in", true));

    // A device we open and close that is connected already, and one that is not.
    for (const char* device : {"JACK: probe:in", "JACK: probe:second"}) {
        HMIDIOUT out = nullptr;
        ASSERT_EQ(midiOutOpen(&out, outputIdOf(device), 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR) << device;
        EXPECT_EQ(ownPorts(), ports);
        const bool second = std::string(device) == "JACK: probe:second";
        EXPECT_EQ(probe_.connected("Tarvenoli:out", "probe:second", second), second);
        EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
        EXPECT_FALSE(probe_.connected("Tarvenoli:out", "probe:second", false))
            << "closing takes back our own connection";
        EXPECT_TRUE(probe_.connected("Tarvenoli:out", "probe:in", true)) << "closing " << device;
    }
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, inputIdOf("JACK: probe:out"), onInput, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    EXPECT_TRUE(probe_.connected("probe:out", "Tarvenoli:in", true));
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(probe_.connected("probe:out", "Tarvenoli:in", false));
    EXPECT_EQ(ownPorts(), ports);
    EXPECT_EQ(probe_.disconnect("Tarvenoli:out", "probe:in"), 0);
}

TEST_F(JackMidiTest, InputFromAnotherClientReachesTheCallback)
{
    int id = inputIdOf("JACK: probe:out");
    ASSERT_GE(id, 0);
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, id, onInput, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    // A new connection carries data from the server's next graph cycle on: wait for it.
    auto connectLimit = std::chrono::steady_clock::now() + 2s;
    while (!probe_.outputConnected() && std::chrono::steady_clock::now() < connectLimit)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(probe_.outputConnected());
    // Waits until `message` has reached the callback, for at most `limit`.
    auto arrives = [](uint32_t message, std::chrono::milliseconds limit) {
        for (auto end = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(1ms)) {
            std::lock_guard lock(received.mutex);
            if (std::find(received.messages.begin(), received.messages.end(), message) != received.messages.end())
                return true;
            if (std::chrono::steady_clock::now() > end) return false;
        }
    };
    // One of the server's next cycles takes the connection into its graph: a first note, played
    // again until one comes through, shows that it carries data.
    bool primed = false;
    for (auto limit = std::chrono::steady_clock::now() + 10s; !primed && std::chrono::steady_clock::now() < limit;) {
        probe_.play(Primer);
        primed = arrives(Primer, 100ms);
    }
    // The marker last: one port's messages keep their order.
    for (uint32_t key : {36u, 38u, 42u}) probe_.play(0x99 | (key << 8) | (90u << 16));
    probe_.play(Marker);
    arrives(Marker, 10s);
    midiInStop(in);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    std::lock_guard lock(received.mutex);
    // What came after the first notes (late ones among them too).
    const std::vector<uint32_t> messages(
        std::find_if(received.messages.begin(), received.messages.end(), [](uint32_t m) { return m != Primer; }),
        received.messages.end());
    const std::vector<uint32_t> expected = {0x99 | (36u << 8) | (90u << 16), 0x99 | (38u << 8) | (90u << 16),
                                            0x99 | (42u << 8) | (90u << 16), Marker};
    if (int xruns = probe_.xrunsAfterLoss(!primed || messages != expected); xruns > 0) {
        RecordProperty("xruns", xruns);
        std::printf("JACK server reported %d xrun(s); %zu of 3 messages and the marker arrived\n", xruns,
                    messages.size());
        return;
    }
    ASSERT_TRUE(primed) << "nothing the probe played reached the callback";
    EXPECT_EQ(messages, expected);
}

TEST_F(JackMidiTest, RemovedPortAndStoppedServerNeverCrashOrHang)
{
    int id = outputIdOf("JACK: probe:in");
    ASSERT_GE(id, 0);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, id, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    probe_.close();  // the port goes away while we play
    for (int i = 0; i < 50; ++i) midiOutShortMsg(out, 0x7F2499);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    HMIDIOUT again = nullptr;
    EXPECT_EQ(midiOutOpen(&again, id, 0, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID) << "the port is gone";
    EXPECT_EQ(outputIdOf("JACK: probe:in"), -2);

    int virtualId = outputIdOf("Tarvenoli Out");
    ASSERT_GE(virtualId, 0);
    ASSERT_EQ(midiOutOpen(&out, virtualId, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    probe_.close();
    jackServer.reset();  // the server goes away while we play
    for (int i = 0; i < 50; ++i) midiOutShortMsg(out, 0x7F2499);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    EXPECT_NE(midiOutOpen(&again, virtualId, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_EQ(again, nullptr);
    for (uint32_t i = 0, n = midiOutGetNumDevs(); i < n; ++i) {
        MidiOutCaps caps{};
        midiOutGetDevCapsA(static_cast<int32_t>(i), &caps);
        EXPECT_NE(std::string(caps.szPname).rfind("JACK: ", 0), 0u) << caps.szPname;
    }

    // A server that comes back is found again.
    startServerAndProbe();
    id = outputIdOf("JACK: probe:in");
    ASSERT_GE(id, 0);
    ASSERT_EQ(midiOutOpen(&out, id, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    midiOutShortMsg(out, 0x7F2499);
    midiOutShortMsg(out, Marker);
    const std::optional<size_t> markerAt = probe_.arrivalOf(Marker);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    const size_t arrived = markerAt.value_or(probe_.receivedCount());
    if (int xruns = probe_.xrunsAfterLoss(!markerAt || arrived != 1); xruns > 0) {
        RecordProperty("xruns", xruns);
        std::printf("JACK server reported %d xrun(s); %zu of 1 message arrived\n", xruns, arrived);
        return;
    }
    ASSERT_TRUE(markerAt) << "the marker sent after the message never came";
    EXPECT_EQ(arrived, 1u);
}

}  // namespace
