#include "platform/synth_gain.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "platform/settings_store.h"

namespace platform {
namespace {

constexpr const char* SynthGainValue = "Synth Gain";
constexpr double LargestFluidGain = 10.0;

std::atomic<bool> overridden{false};
std::atomic<double> overrideDb{0.0};

std::optional<double> storedGainDb() {
    const std::optional<std::string> text = readSetting(MidiSettingsKey, SynthGainValue);
    if (!text) return std::nullopt;
    double db = 0.0;
    const char* end = text->data() + text->size();
    auto [stop, error] = std::from_chars(text->data(), end, db);
    if (error != std::errc{} || stop != end || !std::isfinite(db)) return std::nullopt;
    return db;
}

}  // namespace

double synthGainDb() {
    if (overridden.load(std::memory_order_acquire)) return overrideDb.load(std::memory_order_relaxed);
    return storedGainDb().value_or(DefaultSynthGainDb);
}

void setSynthGainDb(double db) {
    overrideDb.store(db, std::memory_order_relaxed);
    overridden.store(true, std::memory_order_release);
}

double fluidGain(double db) {
    return std::clamp(std::pow(10.0, db / 20.0), 0.0, LargestFluidGain);
}

}  // namespace platform
