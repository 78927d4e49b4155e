/*
 * Appends JSON strings and members to the caller's buffer, which grows piece by piece; braces and
 * brackets are the caller's business.
 */
#include "publish/JsonText.h"

#include <cstdio>

namespace ohmwise::publish {

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and be escaped as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendJsonMember(std::string& out, std::string_view name, std::string_view text, bool first) {
    if (!first) out += ',';
    AppendJsonString(out, name);
    out += ':';
    AppendJsonString(out, text);
}

}  // namespace ohmwise::publish
