#pragma once
// String values under the program's key paths ("MIDI Settings", "Drum Kit" below
// "Software\KVN\Tarvenoli Professional\CurrentVersion"), kept in an INI file in the user's
// configuration folder. TARVENOLI_SETTINGS names another file.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/safe_write.h"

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
// Writes and flushes one value; false, with the reason in `error` when given, when the store
// cannot be written.
bool writeSetting(std::string_view key, std::string_view valueName, std::string_view text, FileError* error = nullptr);
struct SettingValue {
    std::string_view name;
    std::string_view text;
};
// Writes and flushes several values of one key with one rewrite of the file; false when the
// store cannot be written (then none of them is).
bool writeSettings(std::string_view key, std::span<const SettingValue> values, FileError* error = nullptr);

// The store as one change sees it: what it reads is the file as it stands, what it writes goes
// back with the others in one rewrite.
class SettingsChange {
public:
    virtual std::optional<std::string> read(std::string_view key, std::string_view valueName) const = 0;
    virtual void write(std::string_view key, std::string_view valueName, std::string_view text) = 0;

protected:
    ~SettingsChange() = default;
};
// Reads, changes and writes the store while holding its lock, so that programs changing it at
// the same time never lose each other's values (a value that depends on another, such as a list,
// is read and written in the same change). False, with the reason in `error` when given, when
// the store cannot be written; then nothing of the change is.
bool changeSettings(const std::function<void(SettingsChange&)>& change, FileError* error = nullptr);

}  // namespace platform

#pragma GCC visibility pop
