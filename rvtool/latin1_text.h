#pragma once
// Texts in the files are single-byte Latin-1; a terminal and JSON want UTF-8.

#include <string>
#include <string_view>

namespace rvtool {

inline std::string latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const unsigned char c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace rvtool
