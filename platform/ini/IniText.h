#pragma once
// Byte-level side of INI files: which encoding a file is in, and the move
// between its bytes and the UTF-8 text that the rest of the module works on.
//
// A file is UTF-16LE when it begins with the byte-order mark FF FE; anything
// else is 8-bit text, read as UTF-8 (a leading UTF-8 mark EF BB BF is
// recognised and kept). 8-bit lines are kept as their raw bytes so that a
// rewrite leaves lines it does not touch byte for byte as they were; only
// values handed out through the API are cleaned up by SanitizeUtf8.
//
// UTF-16LE text is held as UTF-8 in which an unpaired surrogate is encoded
// like any other code point (three bytes ED A0..BF xx), so that it survives a
// rewrite unchanged. An odd final byte of a UTF-16LE file reads as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace ohmwise::platform::ini {

enum class TextEncoding {
    Utf8,     // 8-bit text without a mark
    Utf8Bom,  // 8-bit text that starts with EF BB BF
    Utf16Le,  // starts with FF FE
};

struct DecodedText {
    std::string text;  // without the byte-order mark
    TextEncoding encoding = TextEncoding::Utf8;
};

DecodedText DecodeFileBytes(std::string_view bytes);

// Inverse of DecodeFileBytes: prepends the mark of `encoding`.
std::string EncodeFileText(std::string_view text, TextEncoding encoding);

// Valid UTF-8 passes unchanged. Every byte that does not begin a complete,
// shortest-form sequence of a scalar value becomes one U+FFFD and decoding
// resumes at the next byte; an encoded surrogate (ED A0..BF xx) becomes one
// U+FFFD as a whole.
std::string SanitizeUtf8(std::string_view text);

// Removes the first character from `text` and returns it, reading invalid
// bytes the way SanitizeUtf8 does (as U+FFFD). `text` must not be empty.
char32_t TakeCodePoint(std::string_view& text);

// The first `maxCodePoints` code points of valid UTF-8 `text`.
std::string_view TruncateCodePoints(std::string_view text, std::size_t maxCodePoints);

}  // namespace ohmwise::platform::ini
