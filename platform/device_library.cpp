/*
 * Loads the device library on first need and passes on its table of functions, or null when there
 * is none.
 */
#include "platform/device_library.h"

#include "platform/companion_library.h"

namespace platform::midi {

const DeviceLibrary* deviceLibrary()
{
    // The static runs this once, even with several threads calling, and a failure is remembered
    // too, so loading is not tried again.
    static const DeviceLibrary* const library = [] {
        using Entry = const DeviceLibrary* (*)();
        const auto entry = reinterpret_cast<Entry>(
            companionSymbol(loadCompanionLibrary("libpelosyn_devices.so"), "pelosynDeviceLibrary"));
        return entry ? entry() : nullptr;
    }();
    return library;
}

}  // namespace platform::midi

namespace platform {

const JackTransport* jackTransport()
{
    const midi::DeviceLibrary* library = midi::deviceLibrary();
    return library ? library->transport : nullptr;
}

}  // namespace platform
