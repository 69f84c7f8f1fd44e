#pragma once
// String values under the program's key paths ("MIDI Settings", "Drum Kit" below
// "Software\KVN\Tarvenoli Professional\CurrentVersion"), kept in an INI file in the user's
// configuration folder. TARVENOLI_SETTINGS names another file.

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Part of pelosyn's exported interface.
#pragma GCC visibility push(default)

namespace platform {

inline constexpr const char* MidiSettingsKey = "MIDI Settings";
inline constexpr const char* DrumKitKey = "Drum Kit";

// The INI file in use.
std::string settingsFilePath();
// Whether the key holds any value (the key "can be opened").
bool settingsKeyExists(std::string_view key);
std::optional<std::string> readSetting(std::string_view key, std::string_view valueName);
// Writes and flushes one value; false when the store cannot be written.
bool writeSetting(std::string_view key, std::string_view valueName, std::string_view text);
struct SettingValue {
    std::string_view name;
    std::string_view text;
};
// Writes and flushes several values of one key with one rewrite of the file; false when the
// store cannot be written (then none of them is).
bool writeSettings(std::string_view key, std::span<const SettingValue> values);

}  // namespace platform

#pragma GCC visibility pop
