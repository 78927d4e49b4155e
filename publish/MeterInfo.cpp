/*
 * Writes a cable's MeterInfo as a flat JSON object and reads such an object back under strict
 * rules. ParseMeterInfo checks the payload's size, then lets FlatObjectReader walk the object and
 * hand each member to a callback, which stores and checks the names it knows and lets others pass.
 * Flags record which members have come, so that a known name given twice fails during the walk and
 * a missing one after it. The first failure leaves its reason in `why`, if the caller wants one,
 * and the partly filled MeterInfo is dropped.
 */
#include "publish/MeterInfo.h"

#include <array>
#include <cstdint>

#include "publish/JsonText.h"

namespace ohmwise::publish {

namespace {

// Unknown members count too: the 33rd of any name ends the parse.
constexpr size_t kMemberLimit = 32;
// In bytes after escapes are decoded.
constexpr size_t kNameLimit = 64;

// Returns false so that a check can fail and give its reason in one return statement. `why` may be
// null.
bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

std::string Quoted(std::string_view name) {
    std::string text(1, '"');
    text.append(name).push_back('"');
    return text;
}

// One flat JSON object read from the front: names and string values
// decoded, other scalar values passed over.
class FlatObjectReader {
public:
    // Keeps only a view, so the text must outlive the reader. The position is never set back: one
    // reader serves one Read.
    explicit FlatObjectReader(std::string_view text) : text_(text) {}

    // Calls member(name, value, isString) for each member (a value that is
    // no string as its JSON text: "true", "-1.5"); false with the reason at
    // the first thing that is no flat object, or when `member` returns
    // false.
    template <typename Member>
    bool Read(Member&& member, std::string* why) {
        SkipBlanks();
        if (!Take('{')) return Fail(why, "no JSON object");
        SkipBlanks();
        size_t members = 0;
        // "{}" skips the loop. Inside it a comma must be followed by another name, so {"a":1,}
        // fails as a member without a proper name.
        if (!Take('}')) {
            do {
                if (++members > kMemberLimit) return Fail(why, "too many members");
                SkipBlanks();
                std::string name;
                if (!String(&name, kNameLimit)) return Fail(why, "a member without a proper name");
                SkipBlanks();
                if (!Take(':')) return Fail(why, "no ':' after " + Quoted(name));
                SkipBlanks();
                std::string value;
                bool isString = false;
                if (Peek() == '"') {
                    isString = true;
                    if (!String(&value, text_.size())) return Fail(why, "a broken string");
                } else {
                    const size_t start = position_;
                    if (!Scalar()) {
                        return Fail(why,
                                    Quoted(name) + " is no string, number, true, false or null");
                    }
                    value = text_.substr(start, position_ - start);
                }
                // The callback has given its own reason by now, so none is written over it.
                if (!member(name, value, isString)) return false;
                SkipBlanks();
            } while (Take(','));
            if (!Take('}')) return Fail(why, "no '}' at the end of the object");
        }
        SkipBlanks();
        if (position_ != text_.size()) return Fail(why, "text after the object");
        return true;
    }

private:
    // At the end this gives '\0', which matches none of the characters it is compared with.
    char Peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
    bool Take(char c) {
        if (position_ >= text_.size() || text_[position_] != c) return false;
        ++position_;
        return true;
    }
    void SkipBlanks() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                            text_[position_] == '\n' || text_[position_] == '\r'))
            ++position_;
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // \uXXXX of the Basic Multilingual Plane, as UTF-8; surrogates are
    // refused (none of the members this reads needs them).
    bool Unicode(std::string* out) {
        // The position never passes the end of the text, so the subtraction cannot wrap.
        if (text_.size() - position_ < 4) return false;
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(text_[position_++]);
            if (digit < 0) return false;
            code = code << 4 | static_cast<uint32_t>(digit);
        }
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        // Shortest UTF-8 form. 0xB5 takes two bytes: 0xC0 | 2 and 0x80 | 0x35, that is C2 B5.
        // 0x2126 takes three: E2 84 A6.
        if (code < 0x80) {
            out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out->push_back(static_cast<char>(0xC0 | code >> 6));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xE0 | code >> 12));
            out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        return true;
    }

    bool Escape(std::string* out) {
        static constexpr std::array<std::pair<char, char>, 8> kEscapes{{{'"', '"'},
                                                                        {'\\', '\\'},
                                                                        {'/', '/'},
                                                                        {'b', '\b'},
                                                                        {'f', '\f'},
                                                                        {'n', '\n'},
                                                                        {'r', '\r'},
                                                                        {'t', '\t'}}};
        // A backslash may be the last byte of the text.
        if (position_ >= text_.size()) return false;
        const char c = text_[position_++];
        if (c == 'u') return Unicode(out);
        for (const auto& [written, meant] : kEscapes) {
            if (c == written) {
                out->push_back(meant);
                return true;
            }
        }
        return false;
    }

    // Appends the decoded string to `out`, which may be left partly filled on failure. Bytes from
    // 0x80 up are copied unchecked; the rules for the known members refuse them later.
    bool String(std::string* out, size_t limit) {
        if (!Take('"')) return false;
        while (position_ < text_.size()) {
            const char c = text_[position_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c == '\\') {
                if (!Escape(out)) return false;
            } else {
                out->push_back(c);
            }
            // Checked after each character or escape, so a string of exactly `limit` bytes still
            // passes.
            if (out->size() > limit) return false;
        }
        return false;
    }

    bool Digits() {
        const size_t start = position_;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9')
            ++position_;
        return position_ > start;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool Number() {
        Take('-');
        // A leading zero stands alone: of 012 only the 0 is taken, and Read then fails because
        // neither ',' nor '}' follows.
        if (Peek() == '0') {
            ++position_;
        } else if (!Digits()) {
            return false;
        }
        if (Take('.') && !Digits()) return false;
        if (Take('e') || Take('E')) {
            // At most one sign: '-' is tried only when there was no '+'.
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        return true;
    }

    bool Word(std::string_view word) {
        // substr shortens at the end of the text, so a cut-off "tru" simply differs. Nothing is
        // consumed on a mismatch, and the next alternative starts at the same place.
        if (text_.substr(position_, word.size()) != word) return false;
        position_ += word.size();
        return true;
    }

    // Number comes last because it may consume a '-' or some digits before it fails.
    bool Scalar() { return Word("true") || Word("false") || Word("null") || Number(); }

    std::string_view text_;
    size_t position_ = 0;
};

bool NameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool VersionCharacter(char c) {
    // Thus "1.2.0~rc1+5" passes and "1_2" does not.
    return (NameCharacter(c) && c != '_') || c == '+' || c == '~';
}

template <typename Allowed>
bool Within(std::string_view text, size_t limit, Allowed allowed) {
    // An empty text is refused here, which lets ValidVersion look at the first character
    // afterwards.
    if (text.empty() || text.size() > limit) return false;
    for (const char c : text) {
        if (!allowed(c)) return false;
    }
    return true;
}

bool ValidSerial(std::string_view serial) {
    // A serial of dots alone, such as "..", is refused; "a.." passes.
    return Within(serial, 64, NameCharacter) && serial.find_first_not_of('.') != std::string::npos;
}

bool ValidProgram(std::string_view program) {
    return Within(program, 32, NameCharacter);
}

bool ValidVersion(std::string_view version) {
    return Within(version, 32, VersionCharacter) && version.front() >= '0' &&
           version.front() <= '9';
}

std::optional<CableKind> CableKindNamed(std::string_view name) {
    // Both directions take their spelling from CableKindName, case included. A new kind must be
    // added to this list as well as there, where everything but Brisk is written as CP2110.
    for (const CableKind kind : {CableKind::Cp2110, CableKind::Brisk}) {
        if (CableKindName(kind) == name) return kind;
    }
    return std::nullopt;
}

}  // namespace

std::string_view CableKindName(CableKind cable) {
    return cable == CableKind::Brisk ? "Brisk" : "CP2110";
}

std::string MeterInfoJson(const MeterInfo& info) {
    std::string out = "{";
    AppendJsonMember(out, "cable", CableKindName(info.cable), true);
    AppendJsonMember(out, "serial", info.serial);
    AppendJsonMember(out, "program", info.program);
    AppendJsonMember(out, "version", info.version);
    // Written by hand because AppendJsonMember would put the value in quotes.
    out += info.commands ? ",\"commands\":true" : ",\"commands\":false";
    out += '}';
    return out;
}

std::optional<MeterInfo> ParseMeterInfo(std::string_view payload, std::string* why) {
    if (payload.size() > kMeterInfoLimit) {
        Fail(why, "larger than " + std::to_string(kMeterInfoLimit) + " bytes");
        return std::nullopt;
    }
    MeterInfo info;
    bool cable = false;
    bool serial = false;
    bool program = false;
    bool version = false;
    // The only member that may be missing; info.commands then keeps the value MeterInfo starts
    // with.
    bool commands = false;
    // Each known member once, as a string within its rules.
    const auto known = [why](const std::string& name, bool* seen, bool isString, bool valid) {
        if (*seen) return Fail(why, Quoted(name) + " twice");
        // The type needs its own test: "serial":123 arrives as the text 123, which ValidSerial
        // alone would accept.
        if (!isString || !valid) return Fail(why, Quoted(name) + " is no proper value");
        *seen = true;
        return true;
    };
    const auto member = [&](const std::string& name, std::string& value, bool isString) {
        if (name == "cable") {
            const auto kind = CableKindNamed(value);
            // For an unknown name info.cable stays as it was, and `known` then ends the parse.
            if (kind) info.cable = *kind;
            return known(name, &cable, isString, kind.has_value());
        }
        if (name == "serial") {
            // Stored before it is checked, which does no harm: a refused or repeated member makes
            // the whole parse return nothing.
            info.serial = std::move(value);
            return known(name, &serial, isString, ValidSerial(info.serial));
        }
        if (name == "program") {
            info.program = std::move(value);
            return known(name, &program, isString, ValidProgram(info.program));
        }
        if (name == "version") {
            info.version = std::move(value);
            return known(name, &version, isString, ValidVersion(info.version));
        }
        if (name == "commands") {
            if (commands) return Fail(why, Quoted(name) + " twice");
            if (isString || (value != "true" && value != "false"))
                return Fail(why, Quoted(name) + " is neither true nor false");
            commands = true;
            info.commands = value == "true";
            return true;
        }
        // Unknown names pass, even repeated, so a payload may carry further members. Their values
        // must still be strings or scalars, since the reader refuses nested objects and arrays.
        return true;
    };
    FlatObjectReader reader(payload);
    if (!reader.Read(member, why)) return std::nullopt;
    if (!cable || !serial || !program || !version) {
        Fail(why, "it lacks one of \"cable\", \"serial\", \"program\", \"version\"");
        return std::nullopt;
    }
    return info;
}

}  // namespace ohmwise::publish
