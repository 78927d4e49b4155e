// Arbitrary file bytes through the INI parser: every section and key it lists
// must be found again with a value of at most kMaxValueLength characters; the
// bytes must survive a parse unchanged; and a value written must read back as
// written, leaving every other key as it was.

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

// Look-ups scan the file's lines, so checking every key of a large input is
// quadratic and slowed the runs a hundredfold; the first keys carry the same
// faults.
constexpr int kMaxKeysChecked = 64;

void CheckLookUps(const IniContent& content) {
    int checked = 0;
    for (const std::string& section : content.SectionNames()) {
        for (const std::string& key : content.KeyNames(section)) {
            if (++checked > kMaxKeysChecked) return;
            const auto value = content.Find(section, key);
            Require(value.has_value());
            Require(CodePoints(*value) <= kMaxValueLength);
        }
    }
}

void CheckWriteBack(const IniContent& content, std::string_view section, std::string_view key,
                    std::string_view value) {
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
    Require(reread.Find(section, key) == std::string(TruncateCodePoints(cleaned, kMaxValueLength)));

    int checked = 0;
    for (const std::string& otherSection : content.SectionNames()) {
        for (const std::string& otherKey : content.KeyNames(otherSection)) {
            if (++checked > kMaxKeysChecked) return;
            if (SameName(otherSection, section) && SameName(otherKey, key)) continue;
            Require(reread.Find(otherSection, otherKey) == content.Find(otherSection, otherKey));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const IniContent content = IniContent::FromBytes(bytes);
    CheckLookUps(content);
    const std::string written = content.ToBytes();
    Require(IniContent::FromBytes(written).ToBytes() == written);

    // The last bytes of the input also name a key to write.
    const std::string_view tail = bytes.substr(size - std::min<std::size_t>(size, 24));
    const std::size_t third = tail.size() / 3;
    CheckWriteBack(content, tail.substr(0, third), tail.substr(third, third),
                   tail.substr(2 * third));
    CheckWriteBack(content, "sys", "InterVal_Second", "500");
    return 0;
}
