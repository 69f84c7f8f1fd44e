/*
 * Offers numbered MIDI inputs and outputs behind calls in the style of the Windows multimedia API,
 * on top of whatever ports the backends provide. Counting the devices lists them afresh; the other
 * calls look a device number up in that kept list and open its entry into a heap object whose
 * pointer is the handle. One mutex guards the lists and the names in use, while sending goes
 * straight to the port without it. Input takes a longer path: a backend thread queues each
 * message, and a thread owned by the open input passes it to the program's callback once the input
 * is started.
 */
#include "platform/midi_services.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <semaphore>
#include <set>
#include <thread>

#include "platform/bounded_queue.h"
#include "platform/device_library.h"
#include "platform/device_name.h"
#include "platform/midi_backend.h"
#include "platform/timer_services.h"

namespace platform {

struct MidiOutDevice {
    std::string name;
    std::unique_ptr<midi::OutputPort> port;
};

// An open input: the backend pushes into a queue, the input's own thread calls the callback,
// so no backend thread (JACK's real-time one least of all) ever runs the program's code.
struct MidiInDevice final : midi::InputSink {
    struct Event {
        uint32_t message;
        // Taken when the backend delivers, so time spent waiting in the queue does not shift the
        // timestamp.
        uint32_t timeMs;
    };

    std::string name;
    std::unique_ptr<midi::InputPort> port;
    MidiInProc callback = nullptr;
    uintptr_t instance = 0;

    BoundedQueue<Event, 1024> queue;
    // One permit per queued event, plus one at close to get the thread out of its wait.
    std::counting_semaphore<> wake{0};
    std::atomic<bool> quit{false};
    std::thread thread;

    std::mutex gate;  // held while a callback runs, so a stop waits for it
    bool started = false;
    uint32_t startMs = 0;

    std::mutex progressMutex;
    std::condition_variable progress;
    uint64_t pushed = 0;     // under progressMutex, by receiveAndWait
    uint64_t processed = 0;  // under progressMutex
    bool lastDelivered = false;

    void receive(uint32_t message) override
    {
        // A message that finds the queue full is dropped and releases no permit, so permits do not
        // outrun events.
        if (queue.push(Event{message, timeGetTime()})) wake.release();
    }

    bool receiveAndWait(uint32_t message) override
    {
        // Held from the push until the wait begins: deliverLoop needs this mutex to advance
        // processed, so its notification cannot slip in between and be missed.
        std::unique_lock lock(progressMutex);
        if (!queue.push(Event{message, timeGetTime()})) return false;
        uint64_t ticket = ++pushed;
        wake.release();
        progress.wait(lock, [&] { return processed >= ticket; });
        return lastDelivered;
    }

    void call(uint32_t message, uintptr_t param1, uintptr_t param2)
    {
        if (callback != nullptr) callback(this, message, instance, param1, param2);
    }

    void deliverLoop()
    {
        for (;;) {
            wake.acquire();
            // Tested before the pop, so events still queued when the input closes are discarded
            // rather than delivered.
            if (quit.load(std::memory_order_acquire)) return;
            auto event = queue.pop();
            if (!event) continue;
            bool delivered = false;
            {
                // The inner scope drops gate before progressMutex is taken, so this thread never
                // holds both. As gate is not recursive, a MIM_DATA callback must not start, stop
                // or close its own input.
                std::lock_guard lock(gate);
                if (started) {
                    // Unsigned subtraction survives a wrap of the millisecond clock: started at
                    // 4294967280 and received at 16, the callback gets 32.
                    call(MIM_DATA, event->message, event->timeMs - startMs);
                    delivered = true;
                }
            }
            std::lock_guard lock(progressMutex);
            // Events discarded because the input is stopped count too; otherwise receiveAndWait
            // would hang instead of returning false.
            ++processed;
            lastDelivered = delivered;
            progress.notify_all();
        }
    }
};

namespace {

struct Services {
    std::mutex mutex;
    bool outputsListed = false;
    bool inputsListed = false;
    std::vector<midi::OutputEntry> outputs;
    std::vector<midi::InputEntry> inputs;
    // Open devices are remembered by name, not number, because a fresh listing may give the same
    // device another number.
    std::set<std::string> openOutputs;
    std::set<std::string> openInputs;
};

Services& services()
{
    // Never deleted, so threads still running during exit can use it.
    static auto* instance = new Services;
    return *instance;
}

// The order of these calls decides the device numbers. Without the device library just the test
// devices are listed.
midi::DeviceLists listDevices()
{
    midi::DeviceLists lists;
    midi::appendTestDevices(lists);
    if (const midi::DeviceLibrary* library = midi::deviceLibrary()) {
        library->appendAlsaDevices(lists);
        library->appendJackDevices(lists);
        library->appendVirtualPorts(lists);
    }
    return lists;
}

// Caller holds s.mutex. Replacing the list may change what each number means, so callers other
// than midiOutGetNumDevs do it only when nothing was listed yet.
void listOutputs(Services& s)
{
    s.outputs = std::move(listDevices().outputs);
    s.outputsListed = true;
}

void listInputs(Services& s)
{
    s.inputs = std::move(listDevices().inputs);
    s.inputsListed = true;
}

void copyName(const std::string& name, char (&field)[MAXPNAMELEN])
{
    // The limit leaves one byte for the terminator, which is added by hand because a string_view
    // carries none.
    const std::string_view kept = wholeCharactersOf(name, MAXPNAMELEN - 1);
    std::memcpy(field, kept.data(), kept.size());
    field[kept.size()] = '\0';
}

}  // namespace

namespace {
// A running count that reading does not reset: a caller notices a loss by comparing with the value
// it saw before.
std::atomic<uint32_t> outputsLost{0};
std::atomic<bool> synthesizerWithoutAudio{false};
}  // namespace

namespace midi {

void noteOutputsLost() { outputsLost.fetch_add(1, std::memory_order_relaxed); }
void noteSynthesizerAudio(bool reached) { synthesizerWithoutAudio.store(!reached, std::memory_order_relaxed); }

int shortMessageLength(uint8_t status)
{
    if (status < 0x80 || status == 0xF0 || status == 0xF7) return 0;
    // For example 0x90 (note on) and 0xE0 (pitch bend) give 3 here. 0xC0 (program change) falls
    // through to the next test and gives 2, and 0xF8 (clock) reaches the end and gives 1.
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2) return 3;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

}  // namespace midi

uint32_t midiOutGetNumDevs()
{
    Services& s = services();
    std::lock_guard lock(s.mutex);
    listOutputs(s);
    return static_cast<uint32_t>(s.outputs.size());
}

MMRESULT midiOutGetDevCapsA(int32_t deviceId, MidiOutCaps* caps, uint32_t capsSize)
{
    if (caps == nullptr || capsSize < sizeof(MidiOutCaps)) return MMSYSERR_INVALPARAM;
    if (deviceId == MIDI_MAPPER) {
        copyName(SynthesizerProductName, caps->szPname);
        return MMSYSERR_NOERROR;
    }
    Services& s = services();
    std::lock_guard lock(s.mutex);
    if (!s.outputsListed) listOutputs(s);
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= s.outputs.size()) return MMSYSERR_BADDEVICEID;
    copyName(s.outputs[deviceId].name, caps->szPname);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(HMIDIOUT* handle, int32_t deviceId, uintptr_t /*callback*/, uintptr_t /*instance*/,
                     uint32_t /*flags*/)
{
    if (handle == nullptr) return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    Services& s = services();
    std::lock_guard lock(s.mutex);
    if (!s.outputsListed) listOutputs(s);
    std::string name;
    if (deviceId == MIDI_MAPPER) {
        name = SynthesizerProductName;
    } else if (deviceId >= 0 && static_cast<size_t>(deviceId) < s.outputs.size()) {
        name = s.outputs[deviceId].name;
    } else {
        return MMSYSERR_BADDEVICEID;
    }
    // The mutex stays held from this test to the insert below, so two threads cannot both open the
    // same name.
    if (s.openOutputs.count(name) > 0) return MMSYSERR_ALLOCATED;
    std::unique_ptr<MidiOutDevice> device(new (std::nothrow) MidiOutDevice);
    if (!device) return MMSYSERR_NOMEM;
    device->name = name;
    const midi::DeviceLibrary* library = midi::deviceLibrary();
    // Only the mapper needs the library here; a listed device brings its own open function.
    if (deviceId == MIDI_MAPPER && !library) return MIDIERR_NODEVICE;
    MMRESULT result =
        deviceId == MIDI_MAPPER ? library->openSynthesizer(device->port) : s.outputs[deviceId].open(device->port);
    if (result != MMSYSERR_NOERROR) return result;
    // Recorded only after success, so a failed open leaves the name free for another try.
    s.openOutputs.insert(name);
    *handle = device.release();
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, uint32_t message)
{
    if (handle == nullptr) return MMSYSERR_INVALHANDLE;
    handle->port->send(message);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsgAt(HMIDIOUT handle, uint32_t message, int64_t dueNs)
{
    if (handle == nullptr) return MMSYSERR_INVALHANDLE;
    handle->port->sendAt(message, dueNs);
    return MMSYSERR_NOERROR;
}

bool midiOutDrive(HMIDIOUT handle, midi::PeriodSource* source)
{
    return handle != nullptr && handle->port->drive(source);
}

uint32_t midiOutGetLatency(HMIDIOUT handle) { return handle == nullptr ? 0 : handle->port->latencyMicroseconds(); }

// Answers for a device that need not be open, from its list entry; an unknown number or an entry
// without a latency function gives 0.
uint32_t midiOutGetDevLatency(int32_t deviceId)
{
    if (deviceId == MIDI_MAPPER) return midi::SynthesizerLatencyMicroseconds;
    Services& s = services();
    std::lock_guard lock(s.mutex);
    if (!s.outputsListed) listOutputs(s);
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= s.outputs.size()) return 0;
    const auto& latency = s.outputs[deviceId].latencyMicroseconds;
    return latency ? latency() : 0;
}

MMRESULT midiOutClose(HMIDIOUT handle)
{
    if (handle == nullptr) return MMSYSERR_INVALHANDLE;
    std::unique_ptr<MidiOutDevice> device(handle);
    // The port goes before its name is freed, so a reopen cannot meet the old port still closing.
    // It also goes outside the mutex, since a backend may wait for its process thread here.
    device->port.reset();
    Services& s = services();
    std::lock_guard lock(s.mutex);
    s.openOutputs.erase(device->name);
    return MMSYSERR_NOERROR;
}

uint32_t midiOutLostCount() { return outputsLost.load(std::memory_order_relaxed); }

bool midiSynthesizerWithoutAudio() { return synthesizerWithoutAudio.load(std::memory_order_relaxed); }

uint32_t midiInGetNumDevs()
{
    Services& s = services();
    std::lock_guard lock(s.mutex);
    listInputs(s);
    return static_cast<uint32_t>(s.inputs.size());
}

MMRESULT midiInGetDevCapsA(int32_t deviceId, MidiInCaps* caps, uint32_t capsSize)
{
    if (caps == nullptr || capsSize < sizeof(MidiInCaps)) return MMSYSERR_INVALPARAM;
    Services& s = services();
    std::lock_guard lock(s.mutex);
    if (!s.inputsListed) listInputs(s);
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= s.inputs.size()) return MMSYSERR_BADDEVICEID;
    copyName(s.inputs[deviceId].name, caps->szPname);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(HMIDIIN* handle, int32_t deviceId, MidiInProc callback, uintptr_t instance, uint32_t flags)
{
    if (handle == nullptr) return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if ((flags & CALLBACK_FUNCTION) == CALLBACK_FUNCTION && callback == nullptr) return MMSYSERR_INVALPARAM;
    Services& s = services();
    std::unique_ptr<MidiInDevice> device;
    {
        std::lock_guard lock(s.mutex);
        if (!s.inputsListed) listInputs(s);
        if (deviceId < 0 || static_cast<size_t>(deviceId) >= s.inputs.size()) return MMSYSERR_BADDEVICEID;
        const midi::InputEntry& entry = s.inputs[deviceId];
        if (s.openInputs.count(entry.name) > 0) return MMSYSERR_ALLOCATED;
        device.reset(new (std::nothrow) MidiInDevice);
        if (!device) return MMSYSERR_NOMEM;
        device->name = entry.name;
        device->callback = (flags & CALLBACK_FUNCTION) == CALLBACK_FUNCTION ? callback : nullptr;
        device->instance = instance;
        try {
            // Runs before the port is opened, so a reader is ready for the first message, and a
            // failure here leaves no port to undo.
            device->thread = std::thread(&MidiInDevice::deliverLoop, device.get());
        } catch (const std::system_error&) {
            return MMSYSERR_NOMEM;
        }
        MMRESULT result = entry.open(*device, device->port);
        if (result != MMSYSERR_NOERROR) {
            // quit must be set before the permit is released, or the thread could wake, see no
            // event and sleep again. The join is required too: destroying a joinable std::thread
            // ends the program.
            device->quit.store(true, std::memory_order_release);
            device->wake.release();
            device->thread.join();
            return result;
        }
        s.openInputs.insert(entry.name);
    }
    // Called on the opener's thread after the mutex is released, so the callback may itself use
    // the device calls. The caller's handle is still null at this point.
    device->call(MIM_OPEN, 0, 0);
    *handle = device.release();
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN handle)
{
    if (handle == nullptr) return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(handle->gate);
    // Starting an input that already runs keeps its time origin, so timestamps do not jump back to
    // zero.
    if (!handle->started) {
        handle->started = true;
        handle->startMs = timeGetTime();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN handle)
{
    if (handle == nullptr) return MMSYSERR_INVALHANDLE;
    // Waits for a callback in progress; once this returns, no MIM_DATA arrives until the next
    // start.
    std::lock_guard lock(handle->gate);
    handle->started = false;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInReset(HMIDIIN handle)
{
    // Nothing is buffered for the program beyond the queue, which a stopped input discards.
    return midiInStop(handle);
}

MMRESULT midiInClose(HMIDIIN handle)
{
    if (handle == nullptr) return MMSYSERR_INVALHANDLE;
    std::unique_ptr<MidiInDevice> device(handle);
    // The order matters: stopping ends the callbacks, destroying the port ends the backend's
    // pushes into this object, and only then may the thread be ended and joined. MIM_CLOSE is thus
    // the last call the program gets for this input.
    midiInStop(handle);
    device->port.reset();
    device->quit.store(true, std::memory_order_release);
    device->wake.release();
    device->thread.join();
    device->call(MIM_CLOSE, 0, 0);
    Services& s = services();
    std::lock_guard lock(s.mutex);
    s.openInputs.erase(device->name);
    return MMSYSERR_NOERROR;
}

}  // namespace platform
