#pragma once
// Conversions on the byte, word and bit texts in which the receive path keeps
// received bytes ("AB", "00A0", "00101010"). All are pure.

#include <cstdint>
#include <string>
#include <string_view>

namespace ohmwise::link {

// Value of one hexadecimal digit; only "0"-"9" and upper-case "A"-"F" count,
// every other character (lower-case letters included) is 0.
int HexDigitValue(char c);

// Four binary digits of HexDigitValue(c), most significant first.
std::string HexDigitToBin(char c);

// Sum of digit * 16^distance-from-the-right over the upper-cased text; "" is 0.
// Characters that are not hexadecimal digits count as 0. Texts longer than
// eight digits wrap modulo 2^32 instead of overflowing.
int32_t HexToInt(std::string_view text);

// HexDigitToBin of every character, in order.
std::string HexToBin(std::string_view text);

std::string ReverseText(std::string_view text);

// Every "1" counts 2^distance-from-the-right end, any other character 0.
// Digits 32 and more places from the right fall outside the 32-bit result.
int32_t BinToInt(std::string_view text);

// Two upper-case hexadecimal digits of a byte, as the receive queue keeps it.
std::string ByteText(uint8_t byte);

}  // namespace ohmwise::link
