/*
 * Splits decoded file text into lines that keep their own text and line end, and parses a line
 * again each time a query or edit needs it. Find, KeyNames and Set all narrow the work to one
 * section through FindSection, then walk its lines with ParseLine. Set rewrites or inserts single
 * lines, so ToBytes can join the rest back as they were read. IniIndex makes one pass over the
 * same lines and stores cleaned values under folded names; its folding has to agree with SameName,
 * or the two look-ups would give different answers.
 */
#include "platform/ini/IniContent.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "platform/AsciiCase.h"

namespace ohmwise::platform::ini {
namespace {

// Line feed is absent because FromBytes splits on it; a carriage return not followed by one stays
// in the line text and counts as a blank here.
constexpr std::string_view kBlanks = " \t\r\v\f";

bool IsBlank(char c) {
    return kBlanks.find(c) != std::string_view::npos;
}

// Returns a view into the argument, so the result lives only as long as the text behind it.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The size check keeps a lone quote character from pairing with itself.
bool IsQuotePair(std::string_view text) {
    return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
           text.back() == text.front();
}

// Other covers everything the look-ups pass over, including a "[" line without "]", which
// therefore does not close a section.
enum class LineKind { Other, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;       // section or key name, trimmed
    std::size_t valueStart = 0;  // Entry: offset just past the first "="
};

// The name is a view into `text`, and valueStart counts from the untrimmed start so that callers
// can cut the original line. For "  a = 5" the "=" is at 4, giving name "a" and valueStart 5.
ParsedLine ParseLine(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() == ';') return {};
    if (trimmed.front() == '[') {
        // Searching from the right lets a name contain "]": "[a]b]" gives "a]b". The front is "[",
        // so a match is at index 1 or later and close - 1 cannot wrap.
        const auto close = trimmed.rfind(']');
        if (close == std::string_view::npos) return {};
        return {LineKind::Section, Trim(trimmed.substr(1, close - 1))};
    }
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return {};
    return {LineKind::Entry, Trim(text.substr(0, eq)), eq + 1};
}

// Trimming comes first so that the quotes are at the ends, and blanks inside them survive. The
// length limit applies last, so the quotes do not use up any of it.
std::string CleanValue(std::string_view raw) {
    std::string_view value = Trim(raw);
    if (IsQuotePair(value)) value = value.substr(1, value.size() - 2);
    const std::string clean = SanitizeUtf8(value);
    return std::string(TruncateCodePoints(clean, kMaxValueLength));
}

// Quotes what CleanValue would otherwise change.
std::string EncodeValue(const std::string& value) {
    // A value already in quotes needs a second pair because CleanValue strips one: 'x' is stored
    // as "'x'" and reads back as 'x'. An empty value needs none.
    const bool needsQuotes =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuotePair(value));
    return needsQuotes ? '"' + value + '"' : value;
}

void Require(bool condition, const char* what) {
    if (!condition) throw std::invalid_argument(what);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The form in which two names that SameName takes for the same are equal.
std::string FoldName(std::string_view name) {
    std::string folded = SanitizeUtf8(Trim(name));
    // Working byte by byte is fine in UTF-8, since the bytes of a multi-byte character all lie
    // outside A to Z.
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return folded;
}

// Names in file order, each listed once in the spelling it first had. Kept by
// folded form, so a section of thousands of keys is not compared pairwise.
class NameList {
public:
    void Add(std::string_view name) {
        if (name.empty()) return;
        std::string folded = FoldName(name);
        // A blank name is the same as nothing, not even itself.
        if (!folded.empty() && !seen_.insert(std::move(folded)).second) return;
        names_.push_back(SanitizeUtf8(name));
    }
    // Moves the list out, so call it once, after the last Add.
    std::vector<std::string> Take() { return std::move(names_); }

private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> seen_;
};

// The separator keeps pairs apart that would otherwise join alike, such as "ab" with "c" and "a"
// with "bc".
std::string IndexKey(std::string_view foldedSection, std::string_view foldedKey) {
    std::string joined(foldedSection);
    joined += '\n';  // no name read from a line holds a line feed
    joined += foldedKey;
    return joined;
}

}  // namespace

bool SameName(std::string_view written, std::string_view wanted) {
    written = Trim(written);
    wanted = Trim(wanted);
    if (written.empty() || wanted.empty()) return false;
    // Each round takes one code point from both names. The loop stops when either runs out, so a
    // mere prefix, "ab" against "abc", leaves a remainder and fails the final test.
    while (!written.empty() && !wanted.empty()) {
        if (AsciiLower(TakeCodePoint(written)) != AsciiLower(TakeCodePoint(wanted))) return false;
    }
    return written.empty() && wanted.empty();
}

// "a=1\r\nb=2" becomes "a=1" with CrLf and "b=2" with None. Text that ends in a line feed gets no
// extra empty line after it.
IniContent IniContent::FromBytes(std::string_view fileBytes) {
    const DecodedText decoded = DecodeFileBytes(fileBytes);
    IniContent content;
    content.encoding_ = decoded.encoding;
    std::string_view rest = decoded.text;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        if (newline == std::string_view::npos) {
            content.lines_.push_back({std::string(rest), LineEnd::None});
            break;
        }
        std::string_view text = rest.substr(0, newline);
        LineEnd end = LineEnd::Lf;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
            end = LineEnd::CrLf;
        }
        content.lines_.push_back({std::string(text), end});
        rest.remove_prefix(newline + 1);
    }
    return content;
}

// Any later section line ends the span, even one with the same name. When nothing matches, begin
// and end are both 0, so callers can loop over the span without testing found.
IniContent::SectionSpan IniContent::FindSection(std::string_view section) const {
    SectionSpan span;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine line = ParseLine(lines_[i].text);
        if (line.kind != LineKind::Section) continue;
        if (span.found) {
            span.end = i;
            return span;
        }
        if (SameName(line.name, section)) span = {i, i + 1, lines_.size(), true};
    }
    return span;
}

// A key with nothing after "=" yields an empty string; nullopt means that no line matched.
std::optional<std::string> IniContent::Find(std::string_view section, std::string_view key) const {
    const SectionSpan span = FindSection(section);
    for (std::size_t i = span.begin; i < span.end; ++i) {
        const std::string& text = lines_[i].text;
        const ParsedLine line = ParseLine(text);
        if (line.kind == LineKind::Entry && SameName(line.name, key)) {
            return CleanValue(std::string_view(text).substr(line.valueStart));
        }
    }
    return std::nullopt;
}

std::vector<std::string> IniContent::SectionNames() const {
    NameList names;
    for (const Line& l : lines_) {
        const ParsedLine line = ParseLine(l.text);
        if (line.kind == LineKind::Section) names.Add(line.name);
    }
    return names.Take();
}

std::vector<std::string> IniContent::KeyNames(std::string_view section) const {
    NameList names;
    const SectionSpan span = FindSection(section);
    for (std::size_t i = span.begin; i < span.end; ++i) {
        const ParsedLine line = ParseLine(lines_[i].text);
        if (line.kind == LineKind::Entry) names.Add(line.name);
    }
    return names.Take();
}

void IniContent::Set(std::string_view section, std::string_view key, std::string_view value) {
    // All checks run before the first change to lines_, so a rejected call leaves the content
    // untouched. Line breaks are tested before trimming, which would silently drop a carriage
    // return at either end.
    Require(!HasLineBreak(section) && !HasLineBreak(key) && !HasLineBreak(value),
            "an INI entry cannot hold a line break");
    const std::string sectionName = SanitizeUtf8(Trim(section));
    const std::string keyName = SanitizeUtf8(Trim(key));
    Require(!sectionName.empty(), "empty INI section name");
    Require(!keyName.empty(), "empty INI key name");
    Require(keyName.find('=') == std::string::npos, "an INI key name cannot hold '='");
    // ParseLine would read such a line back as a section or a comment, not as this key.
    Require(keyName.front() != '[' && keyName.front() != ';',
            "an INI key name cannot start with '[' or ';'");
    const std::string encoded = EncodeValue(SanitizeUtf8(value));

    const SectionSpan span = FindSection(sectionName);
    if (!span.found) {
        // Puts one blank line before the new section, unless the file is empty or already ends in
        // a blank line.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) InsertLine(lines_.size(), "");
        InsertLine(lines_.size(), '[' + sectionName + ']');
        InsertLine(lines_.size(), keyName + '=' + encoded);
        return;
    }
    // Blank lines and comments after the last entry usually introduce the
    // next section, so a new key goes right after the last entry.
    std::size_t lastEntry = span.header;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        std::string& text = lines_[i].text;
        const ParsedLine line = ParseLine(text);
        if (line.kind != LineKind::Entry) continue;
        if (SameName(line.name, keyName)) {
            // Keep the key's own spelling and the blanks after "=".
            std::size_t start = line.valueStart;
            while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
            // Setting 7 on "Key =  5" keeps the first 7 characters and gives "Key =  7". The
            // assignment invalidates line.name, which points into this text. The line's end is
            // stored separately and stays.
            text = text.substr(0, start) + encoded;
            return;
        }
        lastEntry = i;
    }
    InsertLine(lastEntry + 1, keyName + '=' + encoded);
}

// The first line that has an end decides for the whole file, even if later ones differ.
IniContent::LineEnd IniContent::FileLineEnd() const {
    for (const Line& line : lines_) {
        if (line.end != LineEnd::None) return line.end;
    }
    return LineEnd::Lf;
}

// `at` may equal the line count, which appends. A preceding line without an end must get one, or
// ToBytes would run the two together: adding "j=2" after a final "k=1" writes "k=1\nj=2\n".
void IniContent::InsertLine(std::size_t at, std::string text) {
    const LineEnd end = FileLineEnd();
    if (at > 0 && lines_[at - 1].end == LineEnd::None) lines_[at - 1].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), end});
}

std::string IniContent::ToBytes() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        if (line.end == LineEnd::CrLf) text += "\r\n";
        if (line.end == LineEnd::Lf) text += '\n';
    }
    return EncodeFileText(text, encoding_);
}

IniIndex::IniIndex(const IniContent& content) {
    // Only the first section of a name counts, and in it the first line of a key.
    std::unordered_set<std::string> seenSections;
    std::string section;
    bool counts = false;
    for (const IniContent::Line& l : content.lines_) {
        const ParsedLine line = ParseLine(l.text);
        if (line.kind == LineKind::Section) {
            section = FoldName(line.name);
            // Stays false through a repeated or unnamed section, so its entries are skipped until
            // the next section line.
            counts = !section.empty() && seenSections.insert(section).second;
        } else if (line.kind == LineKind::Entry && counts) {
            const std::string key = FoldName(line.name);
            if (key.empty()) continue;
            const std::string joined = IndexKey(section, key);
            // The first line of a key wins, and checking here also avoids cleaning a value that
            // would be dropped.
            if (values_.contains(joined)) continue;
            values_.emplace(joined, CleanValue(std::string_view(l.text).substr(line.valueStart)));
        }
    }
}

std::optional<std::string> IniIndex::Find(std::string_view section, std::string_view key) const {
    // A name with a line feed matches nothing, but could forge a joined key.
    if (section.find('\n') != std::string_view::npos || key.find('\n') != std::string_view::npos) {
        return std::nullopt;
    }
    // A blank section or key needs no test of its own: the constructor stores no entry with an
    // empty folded name, so the joined key finds nothing.
    const auto found = values_.find(IndexKey(FoldName(section), FoldName(key)));
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

}  // namespace ohmwise::platform::ini
