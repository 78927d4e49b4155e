/*
 * Turns the raw bytes of a file into UTF-8 text and back again, with the byte-order mark alone
 * deciding the encoding. The encoding that DecodeFileBytes returns has to be handed to
 * EncodeFileText, or the file would be written back in another form. Decoding of UTF-8 goes
 * through ScanSequence, which accepts encoded surrogates; the UTF-16 writer keeps them, while
 * TakeCodePoint, and through it SanitizeUtf8, turns them into U+FFFD. No state is held between
 * calls.
 */
#include "platform/ini/IniText.h"

#include <cstdint>

namespace ohmwise::platform::ini {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr char32_t kReplacement = 0xFFFD;

// A text shorter than the prefix is fine: substr stops at its end and the comparison then fails.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}
bool IsHighSurrogate(uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Does not check for surrogates: they take the three-byte branch like their neighbours, which is
// how DecodeUtf16Le keeps an unpaired one. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16Le(std::string& out, uint16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// One UTF-8 sequence at the front of `text`. Surrogate code points are taken
// as well-formed (three bytes ED A0..BF xx); callers decide what they mean.
struct Sequence {
    char32_t codePoint = 0;
    std::size_t length = 0;  // 0: the first byte begins no valid sequence
};

// Lead byte -> sequence length and the allowed range of the second byte,
// which is where overlong forms and values past U+10FFFF are ruled out.
struct LeadRule {
    uint8_t firstLead, lastLead;
    std::size_t length;
    uint8_t secondMin, secondMax;
    char32_t leadMask;
};

// The second-byte limits do the work here: E0 needs A0 or more (less would be an overlong form of
// a value below U+0800), F0 needs 90 or more (below U+10000), and F4 allows at most 8F (past
// U+10FFFF). C0, C1 and F5 to FF have no row and so begin nothing. ED is deliberately not
// narrowed, since that would refuse encoded surrogates.
constexpr LeadRule kLeadRules[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF, 0x1F}, {0xE0, 0xE0, 3, 0xA0, 0xBF, 0x0F},
    {0xE1, 0xEF, 3, 0x80, 0xBF, 0x0F}, {0xF0, 0xF0, 4, 0x90, 0xBF, 0x07},
    {0xF1, 0xF3, 4, 0x80, 0xBF, 0x07}, {0xF4, 0xF4, 4, 0x80, 0x8F, 0x07},
};

bool IsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Needs at least one byte in `text`. For E2 82 AC the lead gives 2, the second byte makes it 0x82
// and the third 0x20AC, with length 3.
Sequence ScanSequence(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return {lead, 1};
    for (const LeadRule& rule : kLeadRules) {
        if (lead < rule.firstLead || lead > rule.lastLead) continue;
        // Comes before any later byte is read; a sequence cut off by the end of the text counts as
        // invalid.
        if (text.size() < rule.length) return {};
        const auto second = static_cast<uint8_t>(text[1]);
        if (second < rule.secondMin || second > rule.secondMax) return {};
        char32_t cp = lead & rule.leadMask;
        // Starts at the second byte again, because so far it was only checked against its range
        // and not added to the value.
        for (std::size_t i = 1; i < rule.length; ++i) {
            const auto byte = static_cast<uint8_t>(text[i]);
            if (!IsContinuation(byte)) return {};
            cp = (cp << 6) | (byte & 0x3F);
        }
        return {cp, rule.length};
    }
    return {};
}

std::string DecodeUtf16Le(std::string_view bytes) {
    std::string out;
    // Only a first estimate: a two-byte unit can need three bytes of UTF-8, and the string then
    // grows.
    out.reserve(bytes.size());
    auto unitAt = [&](std::size_t i) {
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                     (static_cast<uint8_t>(bytes[i + 1]) << 8));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const uint16_t unit = unitAt(i);
        // The bound on i + 3 keeps unitAt inside the bytes when a high surrogate is the last whole
        // unit. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (IsHighSurrogate(unit) && i + 3 < bytes.size() && IsLowSurrogate(unitAt(i + 2))) {
            const uint16_t low = unitAt(i + 2);
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
            // Skips the low half; the loop's own step skips the high half.
            i += 2;
        } else {
            AppendUtf8(out, unit);  // a lone surrogate is kept as it is
        }
    }
    // The loop stops with i on the last byte only when the length is odd.
    if (i < bytes.size()) AppendUtf8(out, kReplacement);
    return out;
}

std::string EncodeUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    while (!text.empty()) {
        Sequence seq = ScanSequence(text);
        // Length 1 makes the loop move on past an invalid byte; with 0 it would never end.
        if (seq.length == 0) seq = {kReplacement, 1};
        if (seq.codePoint >= 0x10000) {
            // The 20 bits left after the subtraction are split into two halves of ten. For
            // U+1F600, v is 0xF600, which gives D800 + 3D = D83D and DC00 + 200 = DE00.
            const char32_t v = seq.codePoint - 0x10000;
            AppendUtf16Le(out, static_cast<uint16_t>(0xD800 + (v >> 10)));
            AppendUtf16Le(out, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            // An encoded surrogate lands here too and becomes the single unit it was read from.
            AppendUtf16Le(out, static_cast<uint16_t>(seq.codePoint));
        }
        text.remove_prefix(seq.length);
    }
    return out;
}

}  // namespace

DecodedText DecodeFileBytes(std::string_view bytes) {
    if (StartsWith(bytes, kUtf16LeMark)) {
        return {DecodeUtf16Le(bytes.substr(kUtf16LeMark.size())), TextEncoding::Utf16Le};
    }
    if (StartsWith(bytes, kUtf8Mark)) {
        return {std::string(bytes.substr(kUtf8Mark.size())), TextEncoding::Utf8Bom};
    }
    return {std::string(bytes), TextEncoding::Utf8};
}

// The 8-bit encodings are copied without any check, so invalid bytes that came from the file go
// back unchanged.
std::string EncodeFileText(std::string_view text, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf16Le:
            return std::string(kUtf16LeMark) + EncodeUtf16Le(text);
        case TextEncoding::Utf8Bom:
            return std::string(kUtf8Mark) + std::string(text);
        case TextEncoding::Utf8:
            break;
    }
    return std::string(text);
}

// Takes one byte when nothing valid begins there, but all three bytes of an encoded surrogate. The
// cut-off pair E2 82 therefore gives two U+FFFD in two calls, while ED A0 80 gives one.
char32_t TakeCodePoint(std::string_view& text) {
    const Sequence seq = ScanSequence(text);
    text.remove_prefix(seq.length == 0 ? 1 : seq.length);
    return (seq.length == 0 || IsSurrogate(seq.codePoint)) ? kReplacement : seq.codePoint;
}

std::string SanitizeUtf8(std::string_view text) {
    // Valid sequences are shortest forms, so encoding their code points again
    // gives back the same bytes.
    std::string out;
    // May be exceeded, since an invalid byte grows to the three bytes of U+FFFD.
    out.reserve(text.size());
    while (!text.empty()) AppendUtf8(out, TakeCodePoint(text));
    return out;
}

// Counts the bytes that begin a character and cuts at the one after the limit, so the last
// character kept has all its bytes. For 61 C3 A9 62 and a limit of 2 the cut is at index 3. The
// result points into the storage of `text`.
std::string_view TruncateCodePoints(std::string_view text, std::size_t maxCodePoints) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(static_cast<uint8_t>(text[i]))) continue;
        if (count == maxCodePoints) return text.substr(0, i);
        ++count;
    }
    return text;
}

}  // namespace ohmwise::platform::ini
