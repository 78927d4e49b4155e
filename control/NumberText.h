#pragma once
// Numbers as the user types them into the ribbon's edit items and the
// parameter dialog, and the messages for text that is not one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ParseInteger.h"

namespace ohmwise::control {

// A decimal number: an optional sign, digits with at most one
// `decimalSeparator` among or after them, blanks around. No exponent, no
// group separators: "1.5" is no number where the separator is a comma.
std::optional<double> ParseDecimal(std::string_view text, std::string_view decimalSeparator);

using platform::ParseInteger;

// The same, 0 when the text is not one (blank included).
int32_t IntegerOrZero(std::string_view text);

// "'1.2.3' is not a valid floating point value"
std::string NotAFloatMessage(std::string_view text);
// "'abc' is not a valid integer value"
std::string NotAnIntegerMessage(std::string_view text);

}  // namespace ohmwise::control
