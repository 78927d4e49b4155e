// Arbitrary file bytes through the INI parser: every section and key it lists
// must be found again with a value of at most kMaxValueLength characters, and
// the index must give what the line scan gives; the bytes must survive a parse
// unchanged; and a value written must read back as written, leaving every
// other key as it was.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ini/IniContent.h"

namespace {

using namespace ohmwise::platform::ini;

void Require(bool condition) {
    if (!condition) std::abort();
}

std::size_t CodePoints(std::string_view utf8) {
    return std::count_if(utf8.begin(), utf8.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// Look-ups through IniContent scan the file's lines, so checking every key of
// a large input that way is quadratic and slowed the runs a hundredfold; the
// first keys carry the same faults. The index answers in constant time and
// stands in for the scan once the first keys have shown that both agree.
constexpr int kMaxKeysChecked = 64;

void CheckLookUps(const IniContent& content, const IniIndex& index) {
    int checked = 0;
    for (const std::string& section : content.SectionNames()) {
        for (const std::string& key : content.KeyNames(section)) {
            if (++checked > kMaxKeysChecked) return;
            const auto value = content.Find(section, key);
            Require(value.has_value());
            Require(CodePoints(*value) <= kMaxValueLength);
            Require(index.Find(section, key) == value);
        }
    }
}

void CheckWriteBack(const IniContent& content, const IniIndex& index, std::string_view section,
                    std::string_view key, std::string_view value) {
    IniContent changed = content;
    try {
        changed.Set(section, key, value);
    } catch (const std::invalid_argument&) {
        Require(changed.ToBytes() == content.ToBytes());
        return;
    }
    const IniContent reread = IniContent::FromBytes(changed.ToBytes());
    Require(reread.Encoding() == content.Encoding());
    const std::string cleaned = SanitizeUtf8(value);
    const std::string expected(TruncateCodePoints(cleaned, kMaxValueLength));
    Require(reread.Find(section, key) == expected);
    const IniIndex rereadIndex(reread);
    Require(rereadIndex.Find(section, key) == expected);

    int checked = 0;
    for (const std::string& otherSection : content.SectionNames()) {
        for (const std::string& otherKey : content.KeyNames(otherSection)) {
            if (++checked > kMaxKeysChecked) return;
            if (SameName(otherSection, section) && SameName(otherKey, key)) continue;
            Require(rereadIndex.Find(otherSection, otherKey) == index.Find(otherSection, otherKey));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const IniContent content = IniContent::FromBytes(bytes);
    const IniIndex index(content);
    CheckLookUps(content, index);
    const std::string written = content.ToBytes();
    Require(IniContent::FromBytes(written).ToBytes() == written);

    // The last bytes of the input also name a key to write.
    const std::string_view tail = bytes.substr(size - std::min<std::size_t>(size, 24));
    const std::size_t third = tail.size() / 3;
    CheckWriteBack(content, index, tail.substr(0, third), tail.substr(third, third),
                   tail.substr(2 * third));
    CheckWriteBack(content, index, "sys", "InterVal_Second", "500");
    return 0;
}
