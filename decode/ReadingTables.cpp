/*
 * Translates the numeric codes of a reading into texts, number formats and dial positions by
 * direct table lookup. Each lookup checks its code before indexing, so an unlisted code yields an
 * empty text or nullopt instead of reading past a table. The texts are views of string literals
 * and stay valid for the whole run. Main and auxiliary states use separate tables but share
 * StateText.
 */
#include "decode/ReadingTables.h"

#include <array>

namespace ohmwise::decode {

namespace {

constexpr std::array<std::string_view, 5> kDotFormats{"", "0.0", "0.00", "0.000", "0.0000"};

// Indexed by the unit code, which is numbered differently from the measure code: VDC is unit 0
// here but measure code 2 in the range table.
constexpr std::array<std::string_view, 32> kUnitTexts{
    "VDC",   "VAC",  "VADC", "mVDC",  "mVAC", "mVADC", "uADC", "uAAC",  // 0-7
    "uAADC", "mADC", "mAAC", "mAADC", "ADC",  "AAC",   "AADC", "Ω",     // 8-15
    "kΩ",    "MΩ",   "Hz",   "kHz",   "MHz",  "%",     "nF",   "uF",    // 16-23
    "mF",    "oC",   "oF",   "DIOD",  "BEEP", "nS",    "NCV",  "ms",    // 24-31
};

// State 3 shows dashes where the digits would be, by decimal count.
constexpr std::array<std::string_view, 5> kDashes{"", "----.-", "---.--", "--.---", "-.----"};

// Index: state nibble. Empty: the formatted number; "#": dashes by decimals.
constexpr std::array<std::string_view, 8> kMainStates{"",     "OL",   "-OL", "#",
                                                      "LEAD", "DISC", "Lo",  "Hi"};
// States 3 to 7 all show dashes here, whereas the main value has words for 4 to 7.
constexpr std::array<std::string_view, 8> kAuxStates{"", "OL", "-OL", "#", "#", "#", "#", "#"};

// State 3 with 2 decimals gives "---.--". With 0 decimals there is no dash pattern, so the result
// is nullopt and the caller keeps its number text. States 8 to 15 fit in the nibble but have no
// entry and end the same way.
std::optional<std::string_view> StateText(const std::array<std::string_view, 8>& table,
                                          int32_t state, int32_t decimals) {
    if (state < 0 || state >= static_cast<int32_t>(table.size())) return std::nullopt;
    const std::string_view text = table[static_cast<size_t>(state)];
    if (text.empty()) return std::nullopt;
    if (text != "#") return text;
    if (decimals < 1 || decimals > 4) return std::nullopt;
    return kDashes[static_cast<size_t>(decimals)];
}

// Index: measure code; 0 leaves the dial position unchanged.
constexpr std::array<int8_t, 31> kDialPositions{
    0, 1, 3, 2, 3, 4, 4, 4,  4,  4,  // 0-9
    5, 5, 5, 5, 5, 6, 0, 9,  9,  9,  // 10-19
    8, 8, 8, 7, 7, 7, 0, 10, 10, 0,  // 20-29
    2,                               // 30
};

}  // namespace

std::string_view DotFormat(int32_t decimals) {
    if (decimals < 1 || decimals > 4) return kDotFormats[0];
    return kDotFormats[static_cast<size_t>(decimals)];
}

std::string_view UnitText(int32_t code) {
    if (code < 0 || code >= static_cast<int32_t>(kUnitTexts.size())) return {};
    return kUnitTexts[static_cast<size_t>(code)];
}

std::optional<std::string_view> MainStateText(int32_t state, int32_t decimals) {
    return StateText(kMainStates, state, decimals);
}

std::optional<std::string_view> AuxStateText(int32_t state, int32_t decimals) {
    return StateText(kAuxStates, state, decimals);
}

std::optional<int32_t> DialPositionOf(int32_t measureCode) {
    if (measureCode < 0 || measureCode >= static_cast<int32_t>(kDialPositions.size())) {
        return std::nullopt;
    }
    const int8_t position = kDialPositions[static_cast<size_t>(measureCode)];
    // A 0 in the table is a marker, not a position, so it must not reach the caller.
    if (position == 0) return std::nullopt;
    return position;
}

}  // namespace ohmwise::decode
