#include "transport/CableName.h"

namespace ohmwise::transport {

namespace {

bool Safe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
}

// Runs of other characters become one `replacement`; none at either end,
// and no name of dots alone (".", ".." are folders).
std::string Cleaned(const std::string& text, char replacement) {
    std::string name;
    for (const char c : text) {
        if (Safe(c)) {
            name += c;
        } else if (!name.empty() && name.back() != replacement) {
            name += replacement;
        }
    }
    while (!name.empty() && name.back() == replacement) name.pop_back();
    if (name.find_first_not_of('.') == std::string::npos) name.clear();
    return name;
}

}  // namespace

std::string CableName(const THIDDeviceInfo& cable) {
    std::string name = Cleaned(cable.SerialNumber, '_');
    if (name.empty()) name = Cleaned(cable.DevicePath, '-');
    return name.empty() ? "cable" : name;
}

}  // namespace ohmwise::transport
