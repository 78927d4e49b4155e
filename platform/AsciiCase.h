#pragma once
// Case folding of ASCII letters only. Paths, keys, field names and hex texts
// are compared this way: the result must not depend on the user's locale,
// and bytes or code points outside A-Z/a-z stay what they are (a UTF-8
// sequence is never touched).

#include <algorithm>
#include <concepts>
#include <string>
#include <string_view>

namespace ohmwise::platform {

// Any character type: char for bytes, char32_t for decoded code points.
template <std::integral Char>
constexpr Char AsciiLower(Char c) {
    return (c >= Char('A') && c <= Char('Z')) ? Char(c - Char('A') + Char('a')) : c;
}

template <std::integral Char>
constexpr Char AsciiUpper(Char c) {
    return (c >= Char('a') && c <= Char('z')) ? Char(c - Char('a') + Char('A')) : c;
}

inline std::string AsciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return AsciiUpper(c); });
    return text;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

}  // namespace ohmwise::platform
