#pragma once
// The built-in synthesizer rendering offline, for rvtool render (inside the device library).

#include "platform/device_library.h"

namespace platform::midi {

std::unique_ptr<OfflineSynthesizer> openOfflineSynthesizer(const std::string& soundFont, int sampleRate,
                                                           std::string& problem);

}  // namespace platform::midi
