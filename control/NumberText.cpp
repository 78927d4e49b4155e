/*
 * Reads decimal numbers written with a configurable separator and builds the messages for text
 * that is no number. Parsing is strict: apart from outer spaces and tabs, the whole text must be
 * an optional sign, digits and at most one separator, so an exponent as in "1e5" is refused.
 */
#include "control/NumberText.h"

#include <charconv>
#include <system_error>

namespace ohmwise::control {
namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// With the separator ",", the text " -1,50 " is trimmed, rewritten as "-1.50" and gives -1.5.
std::optional<double> ParseDecimal(std::string_view text, std::string_view decimalSeparator) {
    text = Trimmed(text);
    if (decimalSeparator.empty()) decimalSeparator = ".";
    // Rewritten with "." for from_chars, which knows no locale.
    std::string plain;
    bool separatorSeen = false;
    bool digitSeen = false;
    for (size_t i = 0; i < text.size();) {
        if (i == 0 && (text[0] == '-' || text[0] == '+')) {
            // A leading plus is skipped because from_chars does not accept one.
            if (text[0] == '-') plain += '-';
            ++i;
        } else if (IsDigit(text[i])) {
            plain += text[i++];
            digitSeen = true;
        } else if (!separatorSeen && text.substr(i).starts_with(decimalSeparator)) {
            plain += '.';
            separatorSeen = true;
            i += decimalSeparator.size();
        } else {
            return std::nullopt;
        }
    }
    // Refuses empty text, a lone sign and a lone separator, while ".5" and "5." pass.
    if (!digitSeen) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A number too large for a double ends here as out of range.
    if (error != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return value;
}

int32_t IntegerOrZero(std::string_view text) {
    // Text that fails to parse and a real zero look the same to the caller.
    return ParseInteger(text).value_or(0);
}

std::string NotAFloatMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid floating point value";
}

std::string NotAnIntegerMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

}  // namespace ohmwise::control
