#pragma once
// The content of one INI file, parsed from its bytes, with the look-up rules
// of the Windows private-profile functions that our settings and language
// files were written for:
//
//  - "[name]" starts a section; the name is the text between "[" and the last
//    "]" of the line, blanks trimmed. A line starting with "[" but holding no
//    "]" is ignored and does not end the current section.
//  - "key=value": the key is the text before the first "=", the value the
//    text after it; blanks (space, tab, CR, VT, FF) around both are trimmed,
//    then one pair of enclosing quotes ('' or "") is removed from the value,
//    then at most kMaxValueLength code points of it are taken.
//  - Section and key names compare as SameName says. An empty name matches
//    nothing, so keys under "[]" or before the first section cannot be
//    looked up.
//  - Only the first section of a name is searched, and within it the first
//    line of a key wins.
//  - Lines starting with ";" and lines without "=" are kept but never match.
//  - Lines end with LF or CR LF; a missing final line end is fine.
//
// Values come out as valid UTF-8 (see SanitizeUtf8 for invalid bytes).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ini/IniText.h"

namespace ohmwise::platform::ini {

// The value buffer of the private-profile functions holds 2048 characters
// including the terminator.
inline constexpr std::size_t kMaxValueLength = 2047;

// Whether a name in the file and a name asked for are the same: blanks around
// them do not count, ASCII letters compare without regard to case, other
// characters exactly, invalid UTF-8 bytes as U+FFFD (as SanitizeUtf8 turns
// them). An empty name is never the same as anything.
bool SameName(std::string_view written, std::string_view wanted);

class IniContent {
public:
    // An empty file: 8-bit text, no lines.
    IniContent() = default;

    static IniContent FromBytes(std::string_view fileBytes);

    TextEncoding Encoding() const { return encoding_; }

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // Names as written (trimmed), in file order; a name that appears again in
    // another letter case is listed once.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Sets the first line of `key` in the first section named `section`,
    // adding the key after the section's last entry (or its header), or the
    // section at the end of the file, when missing. Every other line stays as it was.
    // A value that would not read back as given (blanks at either end, or
    // enclosed in a pair of quotes) is written inside double quotes.
    // Throws std::invalid_argument for what cannot be stored as one line: a
    // name that is empty after trimming, a line break in any argument, a key
    // holding "=" or starting with "[" or ";".
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The file bytes, in the encoding the content was read in.
    std::string ToBytes() const;

private:
    friend class IniIndex;

    enum class LineEnd { None, Lf, CrLf };
    struct Line {
        std::string text;
        LineEnd end = LineEnd::None;
    };

    // [begin, end) line indices of the first section named `section`; empty
    // when there is none.
    struct SectionSpan {
        std::size_t header = 0, begin = 0, end = 0;
        bool found = false;
    };
    SectionSpan FindSection(std::string_view section) const;
    LineEnd FileLineEnd() const;
    void InsertLine(std::size_t at, std::string text);

    std::vector<Line> lines_;
    TextEncoding encoding_ = TextEncoding::Utf8;
};

// Every value that Find gives for a content, by name, so that a large file
// is not scanned once per look-up. Built from a content that does not change
// afterwards; Find follows IniContent::Find exactly.
class IniIndex {
public:
    IniIndex() = default;
    explicit IniIndex(const IniContent& content);

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

private:
    std::unordered_map<std::string, std::string> values_;  // "section\nkey", names folded
};

}  // namespace ohmwise::platform::ini
