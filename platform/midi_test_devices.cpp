/*
 * Keeps an in-process recorder output and a fed input behind the same port interfaces as the other
 * MIDI devices. Both share one process-wide state: appendTestDevices puts entries carrying the
 * current generation into the device lists, and opening an entry makes a port bound to that
 * generation. Sent messages land in the shared recording, where readers copy, count or wait for
 * them; fed messages go the other way, through the open port's sink. Installing comes first, since
 * it also resets the latency, the stall and the recording.
 */
#include "platform/midi_test_devices.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/midi_backend.h"
#include "platform/timer_services.h"

namespace platform {
namespace {

struct TestDevices {
    std::mutex mutex;
    std::condition_variable recorded;
    bool installed = false;
    // Each installation gets a new generation; ports of an earlier one are silent.
    uint64_t generation = 0;
    std::vector<RecordedMidiMessage> messages;
    size_t capacity = 0;
    // Goes on counting past capacity: with capacity 2 and three messages sent, messages holds 2
    // and count is 3.
    size_t count = 0;
    uint32_t latencyMicroseconds = 0;
    // SIZE_MAX means that no stall is pending.
    size_t stallIndex = SIZE_MAX;
    int64_t stallNs = 0;
    // Its own lock: a fed message's callback may send to the recorder (thru).
    std::mutex inputMutex;
    // Guarded by inputMutex, as is its generation. Never take inputMutex while holding mutex: a
    // feed holds inputMutex while the callback may need mutex to record.
    midi::InputSink* openInput = nullptr;
    uint64_t openInputGeneration = 0;
};

// Never destroyed, so a thread that still sends while the process exits finds a valid mutex.
TestDevices& testDevices()
{
    static auto* instance = new TestDevices;
    return *instance;
}

class RecorderPort final : public midi::OutputPort {
public:
    RecorderPort(uint64_t generation, uint32_t latencyMicroseconds)
        : generation_(generation), latencyMicroseconds_(latencyMicroseconds)
    {
    }

    void send(uint32_t message) override
    {
        int64_t now = monotonicNanoseconds();
        record(message, now, now);
    }

    void sendAt(uint32_t message, int64_t dueNs) override { record(message, monotonicNanoseconds(), dueNs); }

    uint32_t latencyMicroseconds() const override { return latencyMicroseconds_; }

private:
    // One lock a message: the benchmarks count what the timer thread spends here.
    void record(uint32_t message, int64_t timeNs, int64_t dueNs)
    {
        TestDevices& t = testDevices();
        std::unique_lock lock(t.mutex);
        if (t.count == t.stallIndex) {
            // Cleared before the lock is released, so just one message takes the stall.
            t.stallIndex = SIZE_MAX;
            const int64_t stall = t.stallNs;
            // Readers and other senders go on during the sleep, so another message may be recorded
            // ahead of this one.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::nanoseconds(stall));
            // Only the send time is taken again; the due time stays, so the stall shows as the gap
            // between the two.
            timeNs = monotonicNanoseconds();
            lock.lock();
        }
        // Tested after the stall, as the devices may have been removed or installed anew during
        // it.
        if (!t.installed || t.generation != generation_) return;
        if (t.messages.size() < t.capacity) t.messages.push_back(RecordedMidiMessage{message, timeNs, dueNs});
        ++t.count;
        lock.unlock();
        t.recorded.notify_all();
    }

    uint64_t generation_;
    uint32_t latencyMicroseconds_;
};

class FedInputPort final : public midi::InputPort {
public:
    FedInputPort(midi::InputSink& sink, uint64_t generation) : sink_(sink)
    {
        TestDevices& t = testDevices();
        std::lock_guard lock(t.inputMutex);
        t.openInput = &sink_;
        t.openInputGeneration = generation;
    }

    ~FedInputPort() override
    {
        TestDevices& t = testDevices();
        std::lock_guard lock(t.inputMutex);
        // A port opened later has replaced the pointer with its own sink, which closing this one
        // must leave in place.
        if (t.openInput == &sink_) t.openInput = nullptr;
    }

private:
    midi::InputSink& sink_;
};

}  // namespace

void installTestMidiDevices(size_t capacity)
{
    TestDevices& t = testDevices();
    std::lock_guard lock(t.mutex);
    // Installing again without a removal keeps the generation, so ports already open go on
    // recording.
    if (!t.installed) ++t.generation;
    t.installed = true;
    t.messages.clear();
    // Reserved up front so that push_back under the lock does not reallocate on the sending
    // thread.
    t.messages.reserve(capacity);
    t.capacity = capacity;
    t.count = 0;
    t.latencyMicroseconds = 0;
    t.stallIndex = SIZE_MAX;
}

void stallTestRecorderAt(size_t index, int64_t ns)
{
    TestDevices& t = testDevices();
    std::lock_guard lock(t.mutex);
    // Matched against the count before the message is added: index 3 holds up the fourth. An index
    // already passed waits until a clear restarts the count.
    t.stallIndex = index;
    t.stallNs = ns;
}

void setTestRecorderLatency(uint32_t microseconds)
{
    TestDevices& t = testDevices();
    std::lock_guard lock(t.mutex);
    t.latencyMicroseconds = microseconds;
}

void removeTestMidiDevices()
{
    TestDevices& t = testDevices();
    std::lock_guard lock(t.mutex);
    // Only a removal that finds the devices installed is reported, so a second call adds no loss.
    if (t.installed) midi::noteOutputsLost();
    t.installed = false;
}

std::vector<RecordedMidiMessage> recordedMidiMessages()
{
    TestDevices& t = testDevices();
    std::lock_guard lock(t.mutex);
    return t.messages;
}

size_t recordedMidiMessageCount()
{
    TestDevices& t = testDevices();
    std::lock_guard lock(t.mutex);
    return t.count;
}

void clearRecordedMidiMessages()
{
    TestDevices& t = testDevices();
    std::lock_guard lock(t.mutex);
    t.messages.clear();
    t.count = 0;
}

bool waitForRecordedMidiMessages(size_t count, int timeoutMs)
{
    TestDevices& t = testDevices();
    std::unique_lock lock(t.mutex);
    // Counts messages beyond the capacity too; a count already reached returns true at once.
    return t.recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return t.count >= count; });
}

bool feedTestMidiInput(uint32_t message)
{
    TestDevices& t = testDevices();
    uint64_t generation = 0;
    {
        // Released before the delivery, because a callback that sends to the recorder takes this
        // lock.
        std::lock_guard lock(t.mutex);
        if (!t.installed) return false;
        generation = t.generation;
    }
    // Held across the delivery so that the input cannot close under it.
    std::lock_guard lock(t.inputMutex);
    if (t.openInput == nullptr || t.openInputGeneration != generation) return false;
    return t.openInput->receiveAndWait(message);
}

namespace midi {

void appendTestDevices(DeviceLists& lists)
{
    TestDevices& t = testDevices();
    uint64_t generation = 0;
    uint32_t latency = 0;
    {
        std::lock_guard lock(t.mutex);
        if (!t.installed) return;
        generation = t.generation;
        latency = t.latencyMicroseconds;
    }
    // Generation and latency are captured by value: an entry from a list taken before a latency
    // change opens with the former latency, and one from an earlier installation opens a port that
    // records nothing.
    lists.outputs.push_back({TestRecorderName,
                             [generation, latency](std::unique_ptr<OutputPort>& port) {
                                 port = std::make_unique<RecorderPort>(generation, latency);
                                 return MMSYSERR_NOERROR;
                             },
                             [latency] { return latency; }});
    lists.inputs.push_back({TestInputName, [generation](InputSink& sink, std::unique_ptr<InputPort>& port) {
                                port = std::make_unique<FedInputPort>(sink, generation);
                                return MMSYSERR_NOERROR;
                            }});
}

}  // namespace midi
}  // namespace platform
