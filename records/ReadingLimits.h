#pragma once
// The low and high limit of the main value, and the unit they were set in: a
// reading of another unit (another function or range) is not held to them.
// Limits set before any reading had a unit hold for every unit. A main value
// text is read as a number the same way wherever it is held to them.

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ohmwise::records {

// A main value text as the table stores it: digits with "." or the locale's
// "," as decimal separator, an optional sign and exponent; nullopt for a
// state text such as "OL" or "-.----".
inline std::optional<double> ParseMainValue(std::string_view text) {
    // Main texts are at most 20 characters; a longer one is no reading.
    std::array<char, 32> buffer{};
    if (text.empty() || text.size() >= buffer.size()) return std::nullopt;
    size_t size = 0;
    size_t at = text.front() == '+' ? 1 : 0;
    for (; at < text.size(); ++at) buffer[size++] = text[at] == ',' ? '.' : text[at];
    double value = 0;
    const char* end = buffer.data() + size;
    const auto [stop, error] =
        std::from_chars(buffer.data(), end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Where a reading lies against the limits that apply to it.
enum class LimitSide { Inside, Below, Above };

struct ReadingLimits {
    std::optional<double> low;
    std::optional<double> high;
    std::string unit;  // UTF-8, as the record table stores `mainUnit`; "" for any

    bool Any() const { return low.has_value() || high.has_value(); }
    bool AppliesTo(std::string_view mainUnit) const {
        return Any() && (unit.empty() || mainUnit == unit);
    }
    bool Outside(double value, std::string_view mainUnit) const {
        return AppliesTo(mainUnit) && ((low && value < *low) || (high && value > *high));
    }
    LimitSide Side(double value, std::string_view mainUnit) const {
        if (!Outside(value, mainUnit)) return LimitSide::Inside;
        return low && value < *low ? LimitSide::Below : LimitSide::Above;
    }
    bool operator==(const ReadingLimits&) const = default;
};

}  // namespace ohmwise::records
