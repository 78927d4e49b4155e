/*
 * Walks UTF-8 text one sequence at a time, with Utf8SequenceLength as the one judge of what is
 * well formed; a length of 0 means malformed or empty. CutUtf8 and IsValidUtf8 step over ASCII
 * bytes themselves and ask it about the rest. CutUtf8 copies nothing until it meets a bad
 * sequence, then lets Repair build the result in the caller's buffer.
 */
#include "records/Utf8Text.h"

#include <cstdint>

namespace ohmwise::records {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Allowed range of the second byte for a lead byte; the narrowed ranges after
// E0, ED, F0 and F4 exclude overlong forms, surrogates and values > U+10FFFF.
struct LeadRule {
    size_t length;
    uint8_t secondLow;
    uint8_t secondHigh;
};

// ED must be tested before the E1..EF range, which contains it. Length 0 marks bytes that cannot
// lead: 80..C1 and F5..FF.
LeadRule RuleFor(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// The result views `scratch`, so it lasts only until that string changes; `text` must not point
// into it, as it is cleared first.
std::string_view Repair(std::string_view text, size_t maxCharacters, std::string& scratch) {
    scratch.clear();
    size_t characters = 0;
    for (size_t pos = 0; pos < text.size() && characters < maxCharacters; ++characters) {
        const size_t length = Utf8SequenceLength(text.substr(pos));
        if (length == 0) {
            scratch.append(kReplacement);
            // Skipping a single byte lets the next one be judged afresh: E2 82 41 becomes two
            // U+FFFD, then "A".
            ++pos;
        } else {
            scratch.append(text.substr(pos, length));
            pos += length;
        }
    }
    return scratch;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return 1;
    const LeadRule rule = RuleFor(lead);
    // The size test must come before text[1] is read.
    if (rule.length == 0 || text.size() < rule.length) return 0;
    const auto second = static_cast<uint8_t>(text[1]);
    if (second < rule.secondLow || second > rule.secondHigh) return 0;
    for (size_t i = 2; i < rule.length; ++i) {
        if (!IsContinuation(static_cast<uint8_t>(text[i]))) return 0;
    }
    return rule.length;
}

std::string_view CutUtf8(std::string_view text, size_t maxCharacters, std::string& scratch) {
    size_t pos = 0;
    size_t characters = 0;
    while (pos < text.size() && characters < maxCharacters) {
        // Plain ASCII, the usual case, needs no decoding.
        const size_t length =
            static_cast<uint8_t>(text[pos]) < 0x80 ? 1 : Utf8SequenceLength(text.substr(pos));
        // Repair starts again from the first byte. Malformed bytes beyond the character limit are
        // never reached, so they cause no copy.
        if (length == 0) return Repair(text, maxCharacters, scratch);
        pos += length;
        ++characters;
    }
    return text.substr(0, pos);
}

bool IsValidUtf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<uint8_t>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const size_t length = Utf8SequenceLength(text.substr(pos));
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // The top two bits go into the lead byte, the low six into the continuation: E9
            // becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

}  // namespace ohmwise::records
