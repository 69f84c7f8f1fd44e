#pragma once
// Device names are the system's UTF-8 bytes; a name cut to fit a fixed field keeps whole
// characters, so that it still reads as the name it was and is found again by it.

#include <cstddef>
#include <string_view>

namespace platform {

// The longest start of `name` of at most `room` bytes that ends between two characters.
inline std::string_view wholeCharactersOf(std::string_view name, size_t room)
{
    if (name.size() <= room) return name;
    size_t length = room;
    // Back over the continuation bytes (10xxxxxx) of a character that would be cut.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    return name.substr(0, length);
}

}  // namespace platform
