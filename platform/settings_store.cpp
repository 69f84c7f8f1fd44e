#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

// The INI layout is the one QSettings writes, so a file kept by earlier versions reads the same
// and stays readable by them: the first part of a value's path is the section, the rest its key
// with '\' between parts and bytes other than letters, digits, '_', '-' and '.' as %XX; a value
// is quoted when it holds ';', ',' or '=' or starts or ends with a space, with '\' and '"'
// escaped, a leading '@' doubled, and bytes that are no UTF-8 kept as a byte array.

namespace platform {

namespace {
constexpr std::string_view KeyRoot = "Software/KVN/Tarvenoli Professional/CurrentVersion";

std::string escapedKey(std::string_view path)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if (c == '/')
            out += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                 c == '.')
            out += char(c);
        else
            out += {'%', Hex[c >> 4], Hex[c & 15]};
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescapedKey(std::string_view key)
{
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '\\') {
            out += '/';
        } else if (key[i] == '%' && i + 2 < key.size() && hexValue(key[i + 1]) >= 0 && hexValue(key[i + 2]) >= 0) {
            out += char(hexValue(key[i + 1]) * 16 + hexValue(key[i + 2]));
            i += 2;
        } else {
            out += key[i];
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        i += size_t(length);
    }
    return true;
}

bool isHexDigit(unsigned char c) { return hexValue(char(c)) >= 0; }

// The characters QSettings writes as a backslash and a letter, and those letters.
constexpr std::pair<char, char> LetterEscapes[] = {{'\\', '\\'}, {'"', '"'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};

char escapeLetterOf(char c)
{
    for (const auto& [plain, letter] : LetterEscapes)
        if (plain == c) return letter;
    return 0;
}

// The character a backslash and `letter` stand for; a letter of no escape stands for itself.
char characterOfEscape(char letter)
{
    for (const auto& [plain, escape] : LetterEscapes)
        if (escape == letter) return plain;
    return letter;
}

// A control character, and in a byte array every byte from 0x7F up.
bool needsHexEscape(unsigned char c, bool bytes) { return c < 0x20 || (bytes && c >= 0x7F); }

void appendHexEscape(std::string& out, unsigned char c)
{
    char code[8];
    std::snprintf(code, sizeof code, "\\x%x", c);
    out += code;
}

// Text as QSettings writes a string; bytes that are no UTF-8 as it writes a byte array
// ("@ByteArray(...)" with every byte from 0x7F up escaped), so each byte comes back as it was.
std::string escapedValue(std::string_view text)
{
    const bool bytes = !isValidUtf8(text);
    std::string out = bytes ? "@ByteArray(" : text.starts_with('@') ? "@" : "";
    bool quoted = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    bool escapeNextDigit = false;  // a \x escape would swallow a hex digit that follows
    for (const unsigned char c : text) {
        quoted = quoted || c == ';' || c == ',' || c == '=';
        const char letter = escapeLetterOf(char(c));
        const bool hex = (escapeNextDigit && isHexDigit(c)) || (!letter && needsHexEscape(c, bytes));
        if (hex) {
            appendHexEscape(out, c);
        } else if (letter) {
            out += '\\';
            out += letter;
        } else {
            out += char(c);
        }
        escapeNextDigit = hex;
    }
    if (bytes) out += ')';
    return quoted ? '"' + out + '"' : out;
}

// The character of the escape whose letter stands at raw[i]; i ends on its last character.
char unescapedAt(std::string_view raw, size_t& i)
{
    if (raw[i] != 'x') return characterOfEscape(raw[i]);
    int value = 0;
    while (i + 1 < raw.size() && hexValue(raw[i + 1]) >= 0) value = value * 16 + hexValue(raw[++i]);
    return char(value);
}

// A stored value: quoted parts with their escapes, unquoted parts with the spaces around them
// dropped. A value that is a list (an unquoted ',') is no string: nullopt.
std::optional<std::string> unescapedValue(std::string_view raw)
{
    std::string out;
    bool quoted = false;
    std::string pendingSpaces;  // inside unquoted text: kept only when more text follows
    const auto keepSpaces = [&] {
        out += pendingSpaces;
        pendingSpaces.clear();
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (!quoted && c == ',') return std::nullopt;
        if (!quoted && (c == ' ' || c == '\t')) {
            if (!out.empty()) pendingSpaces += c;
            continue;
        }
        keepSpaces();
        if (c == '"')
            quoted = !quoted;
        else if (c == '\\' && i + 1 < raw.size())
            out += unescapedAt(raw, ++i);
        else
            out += c;
    }
    if (out.starts_with("@@"))
        out.erase(0, 1);
    else if (out.starts_with("@ByteArray(") && out.ends_with(')'))
        out = out.substr(11, out.size() - 12);
    return out;
}

struct IniLine {
    std::string text;
    std::string section;  // the section the line stands in (unescaped)
    std::string path;     // for a value line: its full path; empty for others
    std::string raw;      // for a value line: the text after '='
};

std::vector<IniLine> readIni(const std::string& file)
{
    std::vector<IniLine> lines;
    std::ifstream in(file, std::ios::binary);
    std::string section;
    for (std::string text; std::getline(in, text);) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        IniLine line{text, section, {}, {}};
        const size_t start = text.find_first_not_of(" \t");
        if (start != std::string::npos && text[start] == '[' && text.find(']', start) != std::string::npos) {
            section = unescapedKey(std::string_view(text).substr(start + 1, text.find(']', start) - start - 1));
            line.section = section;
        } else if (const size_t equals = text.find('=');
                   start != std::string::npos && text[start] != ';' && equals != std::string::npos) {
            std::string key = text.substr(start, equals - start);
            key.erase(key.find_last_not_of(" \t") + 1);
            const std::string name = unescapedKey(key);
            line.path = section.empty() || section == "General" ? name : section + '/' + name;
            line.raw = text.substr(equals + 1);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string valuePath(std::string_view key, std::string_view valueName)
{
    return std::string(KeyRoot) + '/' + std::string(key) + '/' + std::string(valueName);
}

std::optional<std::string> valueIn(const std::vector<IniLine>& lines, const std::string& path)
{
    std::optional<std::string> found;
    for (const IniLine& line : lines)
        if (line.path == path) found = unescapedValue(line.raw);  // the last one counts, as for QSettings
    return found;
}

}  // namespace

std::string settingsFilePath()
{
    if (const char* file = std::getenv("TARVENOLI_SETTINGS"); file && *file) return file;
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    else
        folder = ".config";
    return folder + "/KVN/Tarvenoli Professional.ini";
}

bool settingsKeyExists(std::string_view key)
{
    const std::string prefix = std::string(KeyRoot) + '/' + std::string(key) + '/';
    for (const IniLine& line : readIni(settingsFilePath()))
        if (line.path.starts_with(prefix) && line.path.find('/', prefix.size()) == std::string::npos) return true;
    return false;
}

std::optional<std::string> readSetting(std::string_view key, std::string_view valueName)
{
    return valueIn(readIni(settingsFilePath()), valuePath(key, valueName));
}

namespace {

// Sets one value in the file's lines: the first line of the value takes the new text, any
// later copies go; a new value follows the last line of its section, or opens the section.
void setValue(std::vector<IniLine>& lines, const std::string& path, std::string_view text)
{
    // The section is the path's first part; the key is the rest.
    const std::string section = path.substr(0, path.find('/'));
    const std::string line = escapedKey(path.substr(section.size() + 1)) + '=' + escapedValue(text);
    bool replaced = false;
    for (auto it = lines.begin(); it != lines.end();) {
        if (it->path != path) {
            ++it;
        } else if (replaced) {
            it = lines.erase(it);
        } else {
            it->text = line;
            replaced = true;
            ++it;
        }
    }
    if (replaced) return;
    auto at = lines.end();
    for (auto it = lines.begin(); it != lines.end(); ++it)
        if (it->section == section && !it->text.empty()) at = it + 1;
    if (at == lines.end() && (lines.empty() || lines.back().section != section)) {
        if (!lines.empty() && !lines.back().text.empty()) lines.push_back({"", lines.back().section, {}, {}});
        lines.push_back({'[' + escapedKey(section) + ']', section, {}, {}});
        at = lines.end();
    }
    lines.insert(at, IniLine{line, section, {}, {}});
}

// Holds an exclusive lock on the file's companion "<file>.lock" while it lives, so two
// programs rewriting the file one after the other never lose each other's values.
class StoreLock {
public:
    explicit StoreLock(const std::string& file)
    {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Without a lock file (a read-only folder) the write below fails or goes on unlocked.
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~StoreLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

namespace {

class LockedChange final : public SettingsChange {
public:
    explicit LockedChange(std::vector<IniLine>& lines) : lines_(lines) {}
    std::optional<std::string> read(std::string_view key, std::string_view valueName) const override
    {
        return valueIn(lines_, valuePath(key, valueName));
    }
    void write(std::string_view key, std::string_view valueName, std::string_view text) override
    {
        setValue(lines_, valuePath(key, valueName), text);
    }

private:
    std::vector<IniLine>& lines_;
};

}  // namespace

bool changeSettings(const std::function<void(SettingsChange&)>& change, FileError* error)
{
    const std::string file = settingsFilePath();
    const StoreLock lock(file);
    std::vector<IniLine> lines = readIni(file);
    LockedChange locked(lines);
    change(locked);
    std::string text;
    for (const IniLine& line : lines) text += line.text + '\n';
    FileError failure;
    if (writeFileSafely(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), failure))
        return true;
    if (error) *error = failure;
    return false;
}

bool writeSettings(std::string_view key, std::span<const SettingValue> values, FileError* error)
{
    return changeSettings(
        [&](SettingsChange& settings) {
            for (const SettingValue& value : values) settings.write(key, value.name, value.text);
        },
        error);
}

bool writeSetting(std::string_view key, std::string_view valueName, std::string_view text, FileError* error)
{
    const SettingValue value{valueName, text};
    return writeSettings(key, std::span(&value, 1), error);
}

}  // namespace platform
