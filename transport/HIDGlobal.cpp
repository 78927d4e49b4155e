/*
 * Tests whether a record's path holds anything besides spaces and tabs, and upper-cases text for
 * comparing paths and GUIDs.
 */
#include "transport/HIDGlobal.h"

#include "platform/AsciiCase.h"

namespace ohmwise::transport {

bool THIDDeviceInfo::NamesDevice() const {
    return DevicePath.find_first_not_of(" \t") != std::string::npos;
}

std::string UpperCase(std::string text) {
    return platform::AsciiUpper(std::move(text));
}

}  // namespace ohmwise::transport
