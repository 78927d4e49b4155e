#pragma once
// JSON strings as every JSON form of this folder writes them: quotes and
// backslashes escaped, control characters as \u00XX, everything else (UTF-8
// included) as it is.

#include <string>
#include <string_view>

namespace ohmwise::publish {

void AppendJsonString(std::string& out, std::string_view text);

// "name":"text" after a comma unless `first`.
void AppendJsonMember(std::string& out, std::string_view name, std::string_view text,
                      bool first = false);

}  // namespace ohmwise::publish
