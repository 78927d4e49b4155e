#pragma once
// Whole numbers as the settings file and the person write them.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace ohmwise::platform {

// An optional sign and decimal digits, blanks and tabs around, within the
// range of `Integer` (32 bits unless asked); nothing else ("1.5", "0x10",
// "+-1" are no numbers).
template <typename Integer = int32_t>
std::optional<Integer> ParseInteger(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    Integer value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace ohmwise::platform
