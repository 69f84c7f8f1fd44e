// JACK MIDI ports through libjack. Output is placed at its own frame: a message sent at frame
// time t during one period plays at offset t - (start of that period) in the next one, so every
// message is late by exactly one period and keeps its spacing. One client serves the process;
// when its server goes away the client is marked dead, its ports fall silent, and the next
// listing looks for a server again.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/bounded_queue.h"
#include "platform/midi_backend.h"

namespace platform::midi {
namespace {

constexpr const char* NamePrefix = "JACK: ";
constexpr size_t MaxPorts = 32;
constexpr size_t QueueSize = 2048;
constexpr auto ProcessWaitLimit = std::chrono::seconds(1);

struct TimedMessage {
    uint32_t message = 0;
    jack_nframes_t frame = 0;
};

struct PortState {
    jack_port_t* port = nullptr;
    bool output = true;
    InputSink* sink = nullptr;  // input ports
    BoundedQueue<TimedMessage, QueueSize> queue;  // output ports
    // Set when the port is to go: the process thread then leaves its buffer empty, since a
    // buffer nobody writes keeps what it carried and the next client would hear it again.
    std::atomic<bool> closing{false};
    std::atomic<bool> silent{false};
    // Process thread only: a message that belongs to the next period.
    bool holding = false;
    TimedMessage held;
};

void ignoreJackText(const char*) {}

class Session {
public:
    static std::shared_ptr<Session> open() {
        static std::once_flag quiet;
        std::call_once(quiet, [] {
            jack_set_error_function(ignoreJackText);
            jack_set_info_function(ignoreJackText);
        });
        jack_status_t status{};
        jack_client_t* client = jack_client_open(ClientName, JackNoStartServer, &status);
        if (client == nullptr) return nullptr;
        auto session = std::shared_ptr<Session>(new Session(client), &Session::release);
        jack_set_process_callback(client, &Session::process, session.get());
        jack_on_shutdown(client, &Session::shutdown, session.get());
        if (jack_activate(client) != 0) return nullptr;
        return session;
    }

    // libjack crashes closing a client whose server has gone, and that client's thread may still
    // be inside a cycle, so such a session is left as it is.
    static void release(Session* session) {
        if (!session->alive()) return;
        jack_deactivate(session->client_);
        jack_client_close(session->client_);
        delete session;
    }

    bool alive() const { return alive_.load(std::memory_order_acquire); }
    jack_client_t* client() const { return client_; }

    // Port names of MIDI ports of other clients that take (flags JackPortIsInput) or give data.
    std::vector<std::string> foreignPorts(unsigned long flags) const {
        std::vector<std::string> names;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
        if (ports == nullptr) return names;
        for (const char** p = ports; *p != nullptr; ++p) {
            jack_port_t* port = jack_port_by_name(client_, *p);
            if (port != nullptr && !jack_port_is_mine(client_, port)) names.emplace_back(*p);
        }
        jack_free(ports);
        return names;
    }

    // Registers our port and connects it to `target` (none for a virtual port).
    MMRESULT addPort(bool output, const std::string& ownName, const std::string& target, InputSink* sink,
                     std::unique_ptr<PortState>& result) {
        if (!alive()) return MMSYSERR_BADDEVICEID;
        if (!target.empty() && jack_port_by_name(client_, target.c_str()) == nullptr) return MMSYSERR_BADDEVICEID;
        auto state = std::make_unique<PortState>();
        state->output = output;
        state->sink = sink;
        state->port = jack_port_register(client_, ownName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                         output ? JackPortIsOutput : JackPortIsInput, 0);
        if (state->port == nullptr) return MMSYSERR_ALLOCATED;
        if (!target.empty()) {
            const char* own = jack_port_name(state->port);
            int connected = output ? jack_connect(client_, own, target.c_str()) : jack_connect(client_, target.c_str(), own);
            if (connected != 0) {
                jack_port_unregister(client_, state->port);
                return MMSYSERR_BADDEVICEID;
            }
        }
        for (auto& slot : slots_) {
            PortState* expected = nullptr;
            if (slot.compare_exchange_strong(expected, state.get(), std::memory_order_acq_rel)) {
                result = std::move(state);
                return MMSYSERR_NOERROR;
            }
        }
        jack_port_unregister(client_, state->port);
        return MMSYSERR_NOMEM;
    }

    void removePort(std::unique_ptr<PortState> state) {
        if (state->output) {
            state->closing.store(true, std::memory_order_release);
            auto limit = std::chrono::steady_clock::now() + ProcessWaitLimit;
            while (alive() && !state->silent.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        for (auto& slot : slots_) {
            PortState* expected = state.get();
            if (slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) break;
        }
        if (!waitForProcessToLeave()) {
            (void)state.release();  // a process cycle that never ends may still hold it
            return;
        }
        if (alive()) jack_port_unregister(client_, state->port);
    }

    void send(PortState& state, uint32_t message) {
        if (!alive()) return;
        state.queue.push(TimedMessage{message, jack_frame_time(client_)});
    }

    std::string uniquePortName(const char* stem) { return stem + std::to_string(++portCounter_); }

private:
    explicit Session(jack_client_t* client) : client_(client) {}

    // A cycle that began before the port left the table has ended when this returns true.
    bool waitForProcessToLeave() {
        uint64_t seen = cycles_.load(std::memory_order_acquire);
        if ((seen & 1) == 0) return true;
        auto limit = std::chrono::steady_clock::now() + ProcessWaitLimit;
        while (cycles_.load(std::memory_order_acquire) == seen) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    static int process(jack_nframes_t frames, void* self) {
        auto* session = static_cast<Session*>(self);
        session->cycles_.fetch_add(1, std::memory_order_acq_rel);
        jack_nframes_t cycleStart = jack_last_frame_time(session->client_);
        for (auto& slot : session->slots_) {
            PortState* state = slot.load(std::memory_order_acquire);
            if (state == nullptr) continue;
            void* buffer = jack_port_get_buffer(state->port, frames);
            if (state->output) {
                writeOutput(*state, buffer, frames, cycleStart);
            } else {
                readInput(*state, buffer);
            }
        }
        session->cycles_.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }

    static void writeOutput(PortState& state, void* buffer, jack_nframes_t frames, jack_nframes_t cycleStart) {
        jack_midi_clear_buffer(buffer);
        if (state.closing.load(std::memory_order_acquire)) {
            state.silent.store(true, std::memory_order_release);
            return;
        }
        int64_t lastOffset = 0;
        for (;;) {
            TimedMessage next;
            if (state.holding) {
                next = state.held;
            } else if (auto popped = state.queue.pop()) {
                next = *popped;
            } else {
                return;
            }
            // Frame times wrap; the difference of two of them is small and signed.
            int64_t offset = int64_t{static_cast<int32_t>(next.frame - cycleStart)} + frames;
            if (offset >= frames) {
                state.held = next;  // sent after this period began: it plays in the next one
                state.holding = true;
                return;
            }
            state.holding = false;
            if (offset < lastOffset) offset = lastOffset;
            unsigned char bytes[3] = {static_cast<unsigned char>(next.message),
                                      static_cast<unsigned char>(next.message >> 8),
                                      static_cast<unsigned char>(next.message >> 16)};
            int length = shortMessageLength(bytes[0]);
            if (length > 0) jack_midi_event_write(buffer, static_cast<jack_nframes_t>(offset), bytes, length);
            lastOffset = offset;
        }
    }

    static void readInput(PortState& state, void* buffer) {
        jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3) continue;
            if (shortMessageLength(event.buffer[0]) != static_cast<int>(event.size)) continue;
            uint32_t message = 0;
            for (size_t b = 0; b < event.size; ++b) message |= uint32_t{event.buffer[b]} << (8 * b);
            state.sink->receive(message);
        }
    }

    static void shutdown(void* self) {
        static_cast<Session*>(self)->alive_.store(false, std::memory_order_release);
        noteOutputsLost();
    }

    jack_client_t* client_;
    std::atomic<bool> alive_{true};
    std::array<std::atomic<PortState*>, MaxPorts> slots_{};
    std::atomic<uint64_t> cycles_{0};  // odd while a process cycle runs
    unsigned portCounter_ = 0;         // under sessionMutex
};

std::mutex sessionMutex;
// Never destroyed: at exit the client's thread may still run a cycle.
auto& currentSession = *new std::shared_ptr<Session>;

// The live session, a new one when the server came (back), or none.
std::shared_ptr<Session> session() {
    std::lock_guard lock(sessionMutex);
    if (!currentSession || !currentSession->alive()) currentSession = Session::open();
    return currentSession;
}

class JackOutputPort final : public OutputPort {
public:
    JackOutputPort(std::shared_ptr<Session> session, std::unique_ptr<PortState> state)
        : session_(std::move(session)), state_(std::move(state)) {}
    ~JackOutputPort() override { session_->removePort(std::move(state_)); }
    void send(uint32_t message) override { session_->send(*state_, message); }

private:
    std::shared_ptr<Session> session_;
    std::unique_ptr<PortState> state_;
};

class JackInputPort final : public InputPort {
public:
    JackInputPort(std::shared_ptr<Session> session, std::unique_ptr<PortState> state)
        : session_(std::move(session)), state_(std::move(state)) {}
    ~JackInputPort() override { session_->removePort(std::move(state_)); }

private:
    std::shared_ptr<Session> session_;
    std::unique_ptr<PortState> state_;
};

// target empty: the virtual port under its own name.
MMRESULT openOutput(const std::string& target, std::unique_ptr<OutputPort>& port) {
    auto s = session();
    if (!s) return MMSYSERR_BADDEVICEID;
    std::unique_ptr<PortState> state;
    std::string ownName;
    {
        std::lock_guard lock(sessionMutex);
        ownName = target.empty() ? VirtualOutName : s->uniquePortName("out-");
    }
    MMRESULT result = s->addPort(true, ownName, target, nullptr, state);
    if (result != MMSYSERR_NOERROR) return result;
    port = std::make_unique<JackOutputPort>(std::move(s), std::move(state));
    return MMSYSERR_NOERROR;
}

MMRESULT openInput(const std::string& source, InputSink& sink, std::unique_ptr<InputPort>& port) {
    auto s = session();
    if (!s) return MMSYSERR_BADDEVICEID;
    std::unique_ptr<PortState> state;
    std::string ownName;
    {
        std::lock_guard lock(sessionMutex);
        ownName = source.empty() ? VirtualInName : s->uniquePortName("in-");
    }
    MMRESULT result = s->addPort(false, ownName, source, &sink, state);
    if (result != MMSYSERR_NOERROR) return result;
    port = std::make_unique<JackInputPort>(std::move(s), std::move(state));
    return MMSYSERR_NOERROR;
}

}  // namespace

bool jackServerRunning() {
    return session() != nullptr;
}

void appendJackDevices(DeviceLists& lists) {
    auto s = session();
    if (!s) return;
    for (const std::string& name : s->foreignPorts(JackPortIsInput)) {
        lists.outputs.push_back({NamePrefix + name, [name](std::unique_ptr<OutputPort>& port) {
                                     return openOutput(name, port);
                                 }});
    }
    for (const std::string& name : s->foreignPorts(JackPortIsOutput)) {
        lists.inputs.push_back({NamePrefix + name, [name](InputSink& sink, std::unique_ptr<InputPort>& port) {
                                    return openInput(name, sink, port);
                                }});
    }
}

void appendJackVirtualPorts(DeviceLists& lists) {
    if (!session()) return;
    lists.outputs.push_back({VirtualOutName, [](std::unique_ptr<OutputPort>& port) { return openOutput("", port); }});
    lists.inputs.push_back({VirtualInName, [](InputSink& sink, std::unique_ptr<InputPort>& port) {
                                return openInput("", sink, port);
                            }});
}

}  // namespace platform::midi
