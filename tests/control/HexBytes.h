#pragma once
// Frames written the way they are printed: "AB CD 04 00 0A 01 0F 00".

#include <cstdint>
#include <sstream>
#include <string_view>
#include <vector>

namespace ohmwise::control::testing {

inline std::vector<uint8_t> HexBytes(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

}  // namespace ohmwise::control::testing
