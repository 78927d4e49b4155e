/*
 * Converts between bytes, hexadecimal texts and bit texts without ever reporting an error: a
 * character that is no digit simply counts as zero.
 */
#include "link/HexText.h"

#include <algorithm>

#include "platform/AsciiCase.h"

namespace ohmwise::link {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string HexDigitToBin(char c) {
    const int v = HexDigitValue(c);
    std::string bits(4, '0');
    for (int i = 0; i < 4; ++i) {
        // The mask runs 8, 4, 2, 1, so "A" (10) gives "1010".
        if (v & (8 >> i)) bits[i] = '1';
    }
    return bits;
}

int32_t HexToInt(std::string_view text) {
    uint32_t sum = 0;
    for (char c : text) {
        // Unsigned arithmetic makes the wrap well defined. "00A0" gives 160 and "FFFFFFFF" gives
        // -1 after the cast.
        sum = sum * 16u + static_cast<uint32_t>(HexDigitValue(platform::AsciiUpper(c)));
    }
    return static_cast<int32_t>(sum);
}

std::string HexToBin(std::string_view text) {
    std::string bits;
    bits.reserve(text.size() * 4);
    for (char c : text) bits += HexDigitToBin(c);
    return bits;
}

std::string ReverseText(std::string_view text) {
    return std::string(text.rbegin(), text.rend());
}

int32_t BinToInt(std::string_view text) {
    uint32_t sum = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t distance = n - 1 - i;
        // The distance check also guards the shift, which is undefined for 32 or more. "101" gives
        // 4 + 1 = 5.
        if (text[i] == '1' && distance < 32) sum |= (1u << distance);
    }
    return static_cast<int32_t>(sum);
}

std::string ByteText(uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string{kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

}  // namespace ohmwise::link
