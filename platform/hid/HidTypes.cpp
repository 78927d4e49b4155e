/*
 * Turns HID values into text and compares device paths without regard to ASCII case; the functions
 * keep no state and can be called in any order.
 */
#include "platform/hid/HidTypes.h"

#include <array>
#include <cstdio>
#include <utility>

#include "platform/AsciiCase.h"

namespace ohmwise::platform::hid {

std::string FormatHardwareId(uint16_t vendorId, uint16_t productId, uint16_t version) {
    char text[40];
    // Each number fits in four digits, so the text is 30 characters and its terminator, well
    // within the 40 bytes.
    std::snprintf(text, sizeof text, "HID\\VID_%04X&PID_%04X&REV_%04X", vendorId, productId,
                  version);
    return text;
}

std::string_view ErrorText(HidError error) {
    static constexpr std::array<std::pair<HidError, std::string_view>, 11> kTexts{{
        {HidError::None, "no error"},
        {HidError::NotFound, "device not found"},
        {HidError::AccessDenied, "access denied"},
        {HidError::Busy, "device is held exclusively"},
        {HidError::InvalidHandle, "invalid handle"},
        {HidError::Gone, "device is gone"},
        {HidError::TimedOut, "timed out"},
        {HidError::Cancelled, "cancelled"},
        {HidError::InvalidArgument, "invalid argument"},
        {HidError::NotSupported, "not supported"},
        {HidError::IoError, "input/output error"},
    }};
    for (const auto& [code, text] : kTexts) {
        if (code == error) return text;
    }
    // Reached by a value with no row above, such as a newly added enumerator.
    return "unknown error";
}

bool SamePath(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase(a, b);
}

}  // namespace ohmwise::platform::hid
