// JACK MIDI through libjack. The process has one client with two ports, `out` and `in`, from its
// first use of the MIDI services until it exits, so connections that a patchbay or the user make
// to them stay. Opening a JACK device connects our port to it and closing disconnects what the
// opening connected. Each message sounds at the frame of its due time plus a fixed latency (one
// period and a guard), so a sender that wakes up late by less than the guard leaves no trace; the
// frame is read off a line through the server's period starts, which keeps the wander of the
// server's own estimate of each start out of the spacing of the messages.
// When the server goes away the client is marked dead, its ports fall silent, and the next
// listing looks for a server again.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/jack_frame_line.h"
#include "platform/jack_schedule.h"
#include "platform/jack_transport_hooks.h"
#include "platform/midi_backend.h"
#include "platform/timer_services.h"

namespace platform::midi {
namespace {

constexpr const char* NamePrefix = "JACK: ";
constexpr size_t MaxUsers = 16;
constexpr size_t MaxEventsPerPeriod = 1024;
constexpr auto ProcessWaitLimit = std::chrono::seconds(1);

// A reading of the server's clock taken between two of ours that lie further apart than this was
// interrupted, and would misplace every message of the period.
constexpr int64_t ClockBracketLimitNs = 4000;
constexpr int ClockReadAttempts = 4;

// One open output device: what it sends goes out of `out` at its time, and what its source
// writes at the frames the source chose.
struct OutputUser {
    JackSchedule schedule;
    std::atomic<PeriodSource*> source{nullptr};
};

// One open input device: what arrives at `in` is delivered to it.
struct InputUser {
    InputSink* sink = nullptr;
};

void ignoreJackText(const char*) {}

class Session {
public:
    static std::shared_ptr<Session> open()
    {
        static std::once_flag quiet;
        std::call_once(quiet, [] {
            jack_set_error_function(ignoreJackText);
            jack_set_info_function(ignoreJackText);
        });
        jack_status_t status{};
        jack_client_t* client = jack_client_open(ClientName, JackNoStartServer, &status);
        if (client == nullptr) return nullptr;
        auto session = std::shared_ptr<Session>(new Session(client), &Session::release);
        session->out_ = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        session->in_ = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (session->out_ == nullptr || session->in_ == nullptr) return nullptr;
        jack_set_process_callback(client, &Session::process, session.get());
        jack_set_xrun_callback(client, &Session::xrun, session.get());
        jack_on_shutdown(client, &Session::shutdown, session.get());
        if (jack_activate(client) != 0) return nullptr;
        transportClientOpened(client);
        return session;
    }

    // libjack crashes closing a client whose server has gone, and that client's thread may still
    // be inside a cycle, so such a session is left as it is.
    static void release(Session* session)
    {
        if (!session->alive()) return;
        jack_deactivate(session->client_);
        jack_client_close(session->client_);
        delete session;
    }

    bool alive() const { return alive_.load(std::memory_order_acquire); }

    // Leaves the server in good order, once: a client that simply ends with its process makes
    // the server miss cycles, an xrun for every client, until it has noticed.
    void leave()
    {
        if (!alive_.exchange(false, std::memory_order_acq_rel)) return;
        transportClientLost(client_);
        jack_deactivate(client_);
        jack_client_close(client_);
    }

    // Port names of MIDI ports of other clients that take (flags JackPortIsInput) or give data.
    std::vector<std::string> foreignPorts(unsigned long flags) const
    {
        std::vector<std::string> names;
        if (!alive()) return names;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
        if (ports == nullptr) return names;
        for (const char** p = ports; *p != nullptr; ++p) {
            jack_port_t* port = jack_port_by_name(client_, *p);
            if (port != nullptr && !jack_port_is_mine(client_, port)) names.emplace_back(*p);
        }
        jack_free(ports);
        return names;
    }

    // One period plus the guard, on the server's current period.
    uint32_t latencyMicroseconds() const
    {
        if (!alive()) return 0;
        jack_nframes_t rate = jack_get_sample_rate(client_);
        if (rate == 0) return 0;
        return static_cast<uint32_t>(int64_t{jack_get_buffer_size(client_)} * 1000000 / rate + GuardUs);
    }

    // Connects our port to `target` (none: the port as it is, for others to connect to).
    MMRESULT connect(bool output, const std::string& target)
    {
        if (!alive()) return MMSYSERR_BADDEVICEID;
        if (target.empty()) return MMSYSERR_NOERROR;
        std::lock_guard lock(connectionMutex_);
        jack_port_t* own = output ? out_ : in_;
        if (jack_port_by_name(client_, target.c_str()) == nullptr) return MMSYSERR_BADDEVICEID;
        Connection& connection = connections_[{output, target}];
        if (connection.users == 0) {
            // A connection someone else made is theirs and stays when we close.
            int connected = jack_port_connected_to(own, target.c_str()) ? EEXIST : connectPorts(output, target);
            if (connected != 0 && connected != EEXIST) {
                connections_.erase({output, target});
                return MMSYSERR_BADDEVICEID;
            }
            connection.ours = connected == 0;
        }
        ++connection.users;
        return MMSYSERR_NOERROR;
    }

    void disconnect(bool output, const std::string& target)
    {
        if (target.empty()) return;
        std::lock_guard lock(connectionMutex_);
        auto found = connections_.find({output, target});
        if (found == connections_.end() || --found->second.users > 0) return;
        if (found->second.ours && alive()) {
            const char* own = jack_port_name(output ? out_ : in_);
            output ? jack_disconnect(client_, own, target.c_str()) : jack_disconnect(client_, target.c_str(), own);
        }
        connections_.erase(found);
    }

    // The source runs from the next period on; a source taken away is no longer run once this returns.
    bool drive(OutputUser& user, PeriodSource* source)
    {
        if (source != nullptr && !alive()) return false;
        user.source.store(source, std::memory_order_release);
        return source != nullptr || waitForProcessToLeave();
    }

    template <typename User>
    bool addUser(User* user)
    {
        for (auto& slot : slotsFor<User>()) {
            User* expected = nullptr;
            if (slot.compare_exchange_strong(expected, user, std::memory_order_acq_rel)) return true;
        }
        return false;
    }

    // After this the process thread no longer touches `user`, or false when a cycle never ended.
    template <typename User>
    bool removeUser(User* user)
    {
        for (auto& slot : slotsFor<User>()) {
            User* expected = user;
            if (slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) break;
        }
        return waitForProcessToLeave();
    }

    // Waits until what `user` queued has been placed and the period that placed it has been
    // handed on, for at most the latency and two periods.
    void drain(const OutputUser& user)
    {
        if (!alive()) return;
        auto limit = std::chrono::steady_clock::now() + std::chrono::microseconds(latencyMicroseconds()) +
                     2 * std::chrono::microseconds(latencyMicroseconds() - GuardUs);
        while (alive() && !user.schedule.drained() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        uint64_t placed = cycles_.load(std::memory_order_acquire);
        while (alive() && cycles_.load(std::memory_order_acquire) < placed + 2 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

private:
    struct Connection {
        int users = 0;
        bool ours = false;
    };

    explicit Session(jack_client_t* client) : client_(client) {}

    int connectPorts(bool output, const std::string& target)
    {
        const char* own = jack_port_name(output ? out_ : in_);
        return output ? jack_connect(client_, own, target.c_str()) : jack_connect(client_, target.c_str(), own);
    }

    template <typename User>
    std::array<std::atomic<User*>, MaxUsers>& slotsFor()
    {
        if constexpr (std::is_same_v<User, OutputUser>) {
            return outputs_;
        } else {
            return inputs_;
        }
    }

    // A cycle that began before a user left the table has ended when this returns true.
    bool waitForProcessToLeave()
    {
        uint64_t seen = cycles_.load(std::memory_order_acquire);
        if ((seen & 1) == 0) return true;
        auto limit = std::chrono::steady_clock::now() + ProcessWaitLimit;
        while (cycles_.load(std::memory_order_acquire) == seen) {
            if (!alive() || std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    static int process(jack_nframes_t frames, void* self)
    {
        auto* session = static_cast<Session*>(self);
        session->cycles_.fetch_add(1, std::memory_order_acq_rel);
        session->writeOutput(frames, transportCycle(session->client_));
        transportCycleDone();
        session->readInput(frames);
        session->cycles_.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }

    // Messages carry CLOCK_MONOTONIC times; the server's clock is another one (MONOTONIC_RAW on
    // Linux), whose distance to ours the clock adjustments change only slowly. So a reading that
    // was interrupted keeps the last good distance instead.
    int64_t clockDistanceNs()
    {
        for (int attempt = 0; attempt < ClockReadAttempts; ++attempt) {
            const int64_t before = monotonicNanoseconds();
            const int64_t server = static_cast<int64_t>(jack_get_time()) * 1000;
            const int64_t after = monotonicNanoseconds();
            const bool tight = after - before <= ClockBracketLimitNs;
            if (tight || !haveClockDistance_) {
                clockDistanceNs_ = server - (before + after) / 2;
                haveClockDistance_ = true;
            }
            if (tight) break;
        }
        return clockDistanceNs_;
    }

    // The buffer is written every period, also with no device open: a buffer nobody writes keeps
    // what it carried and the clients behind would hear it again. Without the period's times (or
    // a sample rate) the messages wait for the next one.
    void writeOutput(jack_nframes_t frames, const PeriodTransport& transport)
    {
        void* buffer = jack_port_get_buffer(out_, frames);
        jack_midi_clear_buffer(buffer);
        jack_nframes_t cycleStart = 0;
        jack_time_t startUs = 0, nextUs = 0;
        float periodUs = 0;
        const jack_nframes_t rate = jack_get_sample_rate(client_);
        if (rate == 0 || jack_get_cycle_times(client_, &cycleStart, &startUs, &nextUs, &periodUs) != 0) return;
        const int64_t startNs = static_cast<int64_t>(startUs) * 1000 - clockDistanceNs();
        if (xrunSeen_.exchange(false, std::memory_order_acq_rel)) frameLine_.restart();
        frameLine_.observe(cycleStart, startNs, frames, rate / 1e9);
        auto frameOf = [this](int64_t us) { return frameLine_.frameAt(us * 1000); };
        if (haveCycle_) periodFrame_ += static_cast<uint32_t>(cycleStart - lastCycleStart_);
        haveCycle_ = true;
        lastCycleStart_ = cycleStart;
        EventWriter writer(events_);
        for (auto& slot : outputs_) {
            OutputUser* user = slot.load(std::memory_order_acquire);
            if (user == nullptr) continue;
            if (PeriodSource* source = user->source.load(std::memory_order_acquire))
                source->fillPeriod(periodFrame_, frames, rate, transport, writer);
            user->schedule.fill(cycleStart, frames, frameOf,
                                [&](uint32_t offset, uint32_t message) { writer.write(offset, message); });
        }
        // Takes effect from the next cycle on.
        if (writer.transportStopped()) jack_transport_stop(client_);
        const size_t count = writer.count();
        // Several devices share the port: their messages go out in frame order, each device's
        // in its own order (an insertion sort: no allocation on this thread, and few events).
        for (size_t i = 1; i < count; ++i)
            for (size_t j = i; j > 0 && events_[j].offset < events_[j - 1].offset; --j)
                std::swap(events_[j], events_[j - 1]);
        for (size_t i = 0; i < count; ++i) {
            unsigned char bytes[3] = {static_cast<unsigned char>(events_[i].message),
                                      static_cast<unsigned char>(events_[i].message >> 8),
                                      static_cast<unsigned char>(events_[i].message >> 16)};
            int length = shortMessageLength(bytes[0]);
            if (length > 0) jack_midi_event_write(buffer, events_[i].offset, bytes, static_cast<size_t>(length));
        }
    }

    void readInput(jack_nframes_t frames)
    {
        void* buffer = jack_port_get_buffer(in_, frames);
        jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3) continue;
            if (shortMessageLength(event.buffer[0]) != static_cast<int>(event.size)) continue;
            uint32_t message = 0;
            for (size_t b = 0; b < event.size; ++b) message |= uint32_t{event.buffer[b]} << (8 * b);
            for (auto& slot : inputs_) {
                InputUser* user = slot.load(std::memory_order_acquire);
                if (user != nullptr) user->sink->receive(message);
            }
        }
    }

    static int xrun(void* self)
    {
        static_cast<Session*>(self)->xrunSeen_.store(true, std::memory_order_release);
        return 0;
    }

    static void shutdown(void* self)
    {
        static_cast<Session*>(self)->alive_.store(false, std::memory_order_release);
        transportClientLost(static_cast<Session*>(self)->client_);
        noteOutputsLost();
    }

    struct Event {
        uint32_t offset;
        uint32_t message;
    };

    // Collects a period's messages of every device; what does not fit is dropped.
    class EventWriter final : public PeriodWriter {
    public:
        explicit EventWriter(std::array<Event, MaxEventsPerPeriod>& events) : events_(events) {}
        void write(uint32_t offset, uint32_t message) override
        {
            if (count_ < events_.size()) events_[count_++] = Event{offset, message};
        }
        void stopTransport() override { stopTransport_ = true; }
        size_t count() const { return count_; }
        bool transportStopped() const { return stopTransport_; }

    private:
        std::array<Event, MaxEventsPerPeriod>& events_;
        size_t count_ = 0;
        bool stopTransport_ = false;
    };

    jack_client_t* client_;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::atomic<bool> alive_{true};
    std::array<std::atomic<OutputUser*>, MaxUsers> outputs_{};
    std::array<std::atomic<InputUser*>, MaxUsers> inputs_{};
    std::atomic<uint64_t> cycles_{0};                 // odd while a process cycle runs
    std::array<Event, MaxEventsPerPeriod> events_{};  // process thread only
    int64_t clockDistanceNs_ = 0;                     // process thread only
    bool haveClockDistance_ = false;                  // process thread only
    FrameLine frameLine_;                             // process thread only
    uint64_t periodFrame_ = 0;                        // process thread only: the period's first frame, unwrapped
    jack_nframes_t lastCycleStart_ = 0;               // process thread only
    bool haveCycle_ = false;                          // process thread only
    std::atomic<bool> xrunSeen_{false};               // the server re-anchors its clock at an xrun
    std::mutex connectionMutex_;
    std::map<std::pair<bool, std::string>, Connection> connections_;  // (output, other port)
};

std::mutex sessionMutex;
// Never destroyed: a client that could not leave (its server gone) may still run a cycle.
auto& currentSession = *new std::shared_ptr<Session>;
bool exiting = false;  // under sessionMutex

// At exit the session leaves its server before the process ends and before the objects its
// cycles use are destroyed; no new one opens after it. A thread still opening one is not
// waited for.
void leaveAtExit()
{
    std::unique_lock lock(sessionMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    exiting = true;
    if (currentSession) currentSession->leave();
}

// The live session, a new one when the server came (back), or none.
std::shared_ptr<Session> session()
{
    std::lock_guard lock(sessionMutex);
    if (exiting) return nullptr;
    if (!currentSession || !currentSession->alive()) {
        currentSession = Session::open();
        static std::once_flag atExit;
        if (currentSession) std::call_once(atExit, [] { std::atexit(leaveAtExit); });
    }
    return currentSession;
}

// Owns a user of the session's port and its connection; a user that a never-ending cycle may
// still hold is left behind rather than freed under it.
template <typename User>
class Attachment {
public:
    Attachment(std::shared_ptr<Session> session, bool output, std::string target)
        : session_(std::move(session)), output_(output), target_(std::move(target)), user_(std::make_unique<User>())
    {
    }
    ~Attachment()
    {
        if (attached_ && !session_->removeUser(user_.get())) (void)user_.release();
        if (connected_) session_->disconnect(output_, target_);
    }
    MMRESULT attach()
    {
        MMRESULT result = session_->connect(output_, target_);
        if (result != MMSYSERR_NOERROR) return result;
        connected_ = true;
        attached_ = session_->addUser(user_.get());
        return attached_ ? MMSYSERR_NOERROR : MMSYSERR_ALLOCATED;
    }
    Session& session() const { return *session_; }
    User& user() const { return *user_; }

private:
    std::shared_ptr<Session> session_;
    bool output_;
    std::string target_;
    std::unique_ptr<User> user_;
    bool connected_ = false;
    bool attached_ = false;
};

class JackOutputPort final : public OutputPort {
public:
    JackOutputPort(std::shared_ptr<Session> session, std::string target)
        : attachment_(std::move(session), true, std::move(target)),
          latencyUs_(attachment_.session().latencyMicroseconds())
    {
    }
    // What is queued sounds before the port goes.
    ~JackOutputPort() override { attachment_.session().drain(attachment_.user()); }
    MMRESULT attach() { return attachment_.attach(); }
    void send(uint32_t message) override { place(message, monotonicNanoseconds() / 1000); }
    void sendAt(uint32_t message, int64_t dueNs) override { place(message, dueNs / 1000); }
    uint32_t latencyMicroseconds() const override { return latencyUs_; }
    bool drive(PeriodSource* source) override { return attachment_.session().drive(attachment_.user(), source); }

private:
    void place(uint32_t message, int64_t dueUs)
    {
        if (attachment_.session().alive()) attachment_.user().schedule.push(message, dueUs + latencyUs_);
    }

    Attachment<OutputUser> attachment_;
    uint32_t latencyUs_;
};

class JackInputPort final : public InputPort {
public:
    JackInputPort(std::shared_ptr<Session> session, std::string source, InputSink& sink)
        : attachment_(std::move(session), false, std::move(source))
    {
        attachment_.user().sink = &sink;
    }
    MMRESULT attach() { return attachment_.attach(); }

private:
    Attachment<InputUser> attachment_;
};

// target empty: the virtual port, our `out` as it is.
MMRESULT openOutput(const std::string& target, std::unique_ptr<OutputPort>& port)
{
    auto s = session();
    if (!s) return MMSYSERR_BADDEVICEID;
    auto opened = std::make_unique<JackOutputPort>(std::move(s), target);
    MMRESULT result = opened->attach();
    if (result == MMSYSERR_NOERROR) port = std::move(opened);
    return result;
}

MMRESULT openInput(const std::string& source, InputSink& sink, std::unique_ptr<InputPort>& port)
{
    auto s = session();
    if (!s) return MMSYSERR_BADDEVICEID;
    auto opened = std::make_unique<JackInputPort>(std::move(s), source, sink);
    MMRESULT result = opened->attach();
    if (result == MMSYSERR_NOERROR) port = std::move(opened);
    return result;
}

uint32_t currentLatency()
{
    auto s = session();
    return s ? s->latencyMicroseconds() : 0;
}

}  // namespace

bool jackServerRunning() { return session() != nullptr; }

void appendJackDevices(DeviceLists& lists)
{
    auto s = session();
    if (!s) return;
    for (const std::string& name : s->foreignPorts(JackPortIsInput)) {
        lists.outputs.push_back({NamePrefix + name,
                                 [name](std::unique_ptr<OutputPort>& port) { return openOutput(name, port); },
                                 currentLatency});
    }
    for (const std::string& name : s->foreignPorts(JackPortIsOutput)) {
        lists.inputs.push_back({NamePrefix + name, [name](InputSink& sink, std::unique_ptr<InputPort>& port) {
                                    return openInput(name, sink, port);
                                }});
    }
}

void appendJackVirtualPorts(DeviceLists& lists)
{
    if (!session()) return;
    lists.outputs.push_back(
        {VirtualOutName, [](std::unique_ptr<OutputPort>& port) { return openOutput("", port); }, currentLatency});
    lists.inputs.push_back(
        {VirtualInName, [](InputSink& sink, std::unique_ptr<InputPort>& port) { return openInput("", sink, port); }});
}

}  // namespace platform::midi
