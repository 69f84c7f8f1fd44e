// RealtimeKit on the system bus: real-time scheduling for a thread that may not take it itself.
#include "platform/devices/realtime_kit.h"

#include <sys/resource.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

constexpr const char* RealtimeKitService = "org.freedesktop.RealtimeKit1";
constexpr const char* RealtimeKitPath = "/org/freedesktop/RealtimeKit1";
// Half a second for each call, so the three calls of one askRealtimeKit can together wait about
// 1.5 s.
constexpr uint64_t BusTimeoutUs = 500000;

// Owns one private bus connection. If it cannot be opened, bus_ stays null and both methods return
// false.
class Bus {
public:
    Bus()
    {
        if (sd_bus_open_system(&bus_) < 0) bus_ = nullptr;
        if (bus_) sd_bus_set_method_call_timeout(bus_, BusTimeoutUs);
    }
    ~Bus() { sd_bus_flush_close_unref(bus_); }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // T must have exactly the width of the D-Bus type code, since the value is written through an
    // untyped pointer: int32_t for 'i', int64_t for 'x'.
    template <typename T>
    bool property(const char* name, char type, T& value)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        bool ok = bus_ && sd_bus_get_property_trivial(bus_, RealtimeKitService, RealtimeKitPath, RealtimeKitService,
                                                      name, &error, type, &value) >= 0;
        sd_bus_error_free(&error);
        return ok;
    }

    bool makeThreadRealtime(uint64_t thread, uint32_t priority)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // The variadic arguments must match "tu" in width: a 64-bit thread id, then a 32-bit
        // priority.
        bool ok = bus_ && sd_bus_call_method(bus_, RealtimeKitService, RealtimeKitPath, RealtimeKitService,
                                             "MakeThreadRealtime", &error, &reply, "tu", thread, priority) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return ok;
    }

private:
    sd_bus* bus_ = nullptr;
};

}  // namespace

bool askRealtimeKit(int wanted)
{
    Bus bus;
    int32_t maxPriority = 0;
    int64_t maxRunTimeUs = 0;
    if (!bus.property("MaxRealtimePriority", 'i', maxPriority) || !bus.property("RTTimeUSecMax", 'x', maxRunTimeUs))
        return false;
    // RealtimeKit serves only threads whose unbroken real-time run is limited.
    rlimit runTime{};
    if (getrlimit(RLIMIT_RTTIME, &runTime) == 0 &&
        (runTime.rlim_max == RLIM_INFINITY || runTime.rlim_max > rlim_t(maxRunTimeUs))) {
        // The limit holds for the whole process, and without privilege a lowered hard limit cannot
        // be raised again. One already low enough is left alone.
        runTime.rlim_cur = runTime.rlim_max = rlim_t(maxRunTimeUs);
        setrlimit(RLIMIT_RTTIME, &runTime);
    }
    // With a maximum of 20, a wanted 50 becomes 20 and 0 becomes 1. The inner max keeps the upper
    // bound from falling below 1, which std::clamp requires.
    const uint32_t priority = uint32_t(std::clamp(wanted, 1, std::max(1, int(maxPriority))));
    // gettid names the calling thread, so this must run on the thread that wants the scheduling.
    return bus.makeThreadRealtime(uint64_t(gettid()), priority);
}

}  // namespace platform
