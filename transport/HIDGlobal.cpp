#include "transport/HIDGlobal.h"

#include <algorithm>

namespace ohmwise::transport {

bool THIDDeviceInfo::NamesDevice() const {
    return DevicePath.find_first_not_of(" \t") != std::string::npos;
}

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    });
    return text;
}

}  // namespace ohmwise::transport
