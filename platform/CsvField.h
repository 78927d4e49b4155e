#pragma once
// One field of an RFC 4180 line. No Qt.

#include <string>
#include <string_view>

namespace ohmwise::platform {

// `text` as it stands, or in double quotes (a quote in it doubled) when it
// holds a comma, a quote or a line end. An empty text writes nothing: what an
// empty field means is the caller's to say.
inline void AppendCsvText(std::string_view text, std::string& out) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace ohmwise::platform
