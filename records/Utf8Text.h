#pragma once
// Texts arrive as UTF-8 bytes (from the decoders, from files); the record
// table limits them to a number of characters, where a character is one
// Unicode code point, never one byte: "kΩ" is two characters in three bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace ohmwise::records {

// The first `maxCharacters` characters of `text`. Valid input comes back as a
// view into `text` itself. Input with malformed sequences (stray continuation
// bytes, overlong forms, surrogates, truncated sequences) is repaired into
// `scratch`, each bad byte becoming one U+FFFD, so what is stored is always
// valid UTF-8 and never longer than 4 * maxCharacters bytes.
std::string_view CutUtf8(std::string_view text, size_t maxCharacters, std::string& scratch);

// Number of bytes of the well-formed UTF-8 sequence at the start of `text`,
// 0 when it does not start with one (or is empty).
size_t Utf8SequenceLength(std::string_view text);

// Whether all of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// `text` read as Latin-1 (each byte one code point), in UTF-8.
std::string Latin1ToUtf8(std::string_view text);

}  // namespace ohmwise::records
