// The one entry point of libpelosyn_devices: the table pelosyn calls through.
#include "platform/device_library.h"
#include "platform/jack_transport_hooks.h"
#include "platform/devices/offline_synth.h"
#include "platform/devices/realtime_kit.h"

// C linkage keeps the name unmangled, so it can be looked up by that name.
extern "C" __attribute__((visibility("default"))) const platform::midi::DeviceLibrary* pelosynDeviceLibrary()
{
    using namespace platform::midi;
    // Entries follow the field order of DeviceLibrary; the three append functions share one type,
    // so swapping them would still compile.
    static const DeviceLibrary library{appendAlsaDevices,      appendJackDevices,        appendVirtualPorts,
                                       openSynthesizer,        openOfflineSynthesizer,   platform::askRealtimeKit,
                                       transportTable()};
    return &library;
}
