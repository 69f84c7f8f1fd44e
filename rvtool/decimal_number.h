#pragma once
// The one number syntax of rvtool's options: decimal digits, the whole text, nothing around
// them. Hexadecimal, a '+', spaces and trailing letters are refused; a '-' only where a value
// may be negative (signed types), a '.' only for fractional values.

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>

namespace rvtool {

template <class T>
bool parseDecimal(std::string_view text, T& value)
{
    const std::string_view digits = std::is_signed_v<T> && text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
    T parsed{};
    const char* const end = text.data() + text.size();
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<T>)
        result = std::from_chars(text.data(), end, parsed, std::chars_format::fixed);
    else
        result = std::from_chars(text.data(), end, parsed, 10);
    if (result.ec != std::errc() || result.ptr != end) return false;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

}  // namespace rvtool
