/*
 * Settles the synthesizer's level and limits its peaks. Without an override, synthGainDb reads the
 * settings file again on each call; fluidGain makes the result linear. PeakLimiter works on
 * samples and carries its gain from one block to the next.
 */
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
constexpr float Ceiling = 0.8913f;  // -1 dBFS
constexpr double RecoverySeconds = 0.1;

std::atomic<bool> overridden{false};
std::atomic<double> overrideDb{0.0};

std::optional<double> storedGainDb()
{
    const std::optional<std::string> text = readSetting(MidiSettingsKey, SynthGainValue);
    if (!text) return std::nullopt;
    double db = 0.0;
    const char* end = text->data() + text->size();
    auto [stop, error] = std::from_chars(text->data(), end, db);
    // Text such as "1.5 dB" is refused for its tail, and isfinite is needed because from_chars
    // accepts "inf" and "nan".
    if (error != std::errc{} || stop != end || !std::isfinite(db)) return std::nullopt;
    return db;
}

}  // namespace

double synthGainDb()
{
    if (overridden.load(std::memory_order_acquire)) return overrideDb.load(std::memory_order_relaxed);
    return storedGainDb().value_or(DefaultSynthGainDb);
}

void setSynthGainDb(double db)
{
    overrideDb.store(db, std::memory_order_relaxed);
    // Stored last, with release, so a reader that sees the flag also sees the value.
    overridden.store(true, std::memory_order_release);
}

// 1.5 dB gives about 1.19; 26 dB would give about 20 and is cut to 10.
double fluidGain(double db) { return std::clamp(std::pow(10.0, db / 20.0), 0.0, LargestFluidGain); }

PeakLimiter::PeakLimiter(double sampleRate) : recovery_(float(1.0 - std::exp(-1.0 / (RecoverySeconds * sampleRate)))) {}

void PeakLimiter::process(float* left, float* right, int frames, int stride)
{
    for (int i = 0; i < frames * stride; i += stride) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        gain_ += (1.0f - gain_) * recovery_;
        // Tested after the recovery step, so the gain applied already respects the ceiling: a peak
        // of 2.0 brings it to about 0.446. A zero peak never reaches the division.
        if (peak * gain_ > Ceiling) gain_ = Ceiling / peak;
        left[i] *= gain_;
        right[i] *= gain_;
    }
}

}  // namespace platform
