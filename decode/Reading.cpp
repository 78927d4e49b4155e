/*
 * Takes a number from its own formatted text, so that value and display agree: 24.896 with two
 * decimals becomes "24.90" and parses back as 24.9.
 */
#include "decode/Reading.h"

#include <charconv>
#include <cmath>

namespace ohmwise::decode {

namespace {

// std::from_chars accepts only a point as decimal separator, so the user's locale must not reach
// ShownNumber.
const NumberLocale kPointLocale{};

}  // namespace

std::optional<double> ShownNumber(double value, int decimals) {
    if (!std::isfinite(value)) return std::nullopt;
    std::string text;
    FormatFloatInto(text, value, decimals, kPointLocale);
    double shown = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), shown);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return shown;
}

void AppendShownNumber(std::string& out, double value, int decimals) {
    std::string text;
    FormatFloatInto(text, value, decimals, kPointLocale);
    out += text;
}

}  // namespace ohmwise::decode
