#pragma once
// Values shared by every HID bus: the identity record of one interface, the
// error codes of bus calls and the result of a transfer.
//
// Report buffers follow one convention on every bus, whatever the device:
// byte 0 is the report ID, 0 for a device that numbers no reports, and the
// report's data starts at byte 1. Lengths count that byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ohmwise::platform::hid {

// Identity and capabilities of one present HID interface. Every field is
// known from enumeration alone (no open needed), and a removal notice carries
// the record the device had while present.
struct DeviceInfo {
    std::string path;  // as the bus reports it; Open accepts it in any case
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;  // release number (bcdDevice)
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    std::string indexedString1;  // USB string descriptor number 1
    std::string hardwareId;      // "HID\VID_10C4&PID_EA80&REV_0100"
    std::string physName;        // where the device hangs on its bus
    // Largest report of each kind in bytes, report ID byte included; 0 when
    // the device has no report of that kind.
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
    bool numberedReports = false;  // the descriptor has Report ID items

    bool operator==(const DeviceInfo&) const = default;
};

// "HID\VID_xxxx&PID_xxxx&REV_xxxx" with upper-case hexadecimal digits.
std::string FormatHardwareId(uint16_t vendorId, uint16_t productId, uint16_t version);

enum class HidError {
    None,
    NotFound,         // no interface with that path
    AccessDenied,     // the system refuses the open
    Busy,             // held exclusively by another handle
    InvalidHandle,    // unknown or closed handle
    Gone,             // the device was unplugged
    TimedOut,         // nothing arrived within the time-out
    Cancelled,        // CancelIo ended the wait
    InvalidArgument,  // empty buffer, report too long, ...
    NotSupported,     // not a HID node, or a request the device does not answer
    IoError,          // the device or the system reported a failure
};

std::string_view ErrorText(HidError error);

// Outcome of a transfer: `count` bytes were moved when `error` is None.
struct IoResult {
    HidError error = HidError::None;
    size_t count = 0;

    bool ok() const { return error == HidError::None; }
    static IoResult Done(size_t count) { return {HidError::None, count}; }
    static IoResult Fail(HidError error) { return {error, 0}; }
};

enum class DeviceEvent { Arrived, Removed };

// What two processes that can both reach a device lock to keep each other
// off it (transport/DeviceLock.h). The bus that has the device knows how
// far it can be reached from.
struct DeviceLockKey {
    enum class Reach {
        Unknown,   // no such device on the bus
        Process,   // made by this process for itself (the demo's cables): no one else reaches it
        Node,      // a device node: `name` is its file, which is locked itself
        Identity,  // stands for a cable that other processes may reach as well, each
                   // through a bus of its own: `name` identifies the cable
    };
    Reach reach = Reach::Unknown;
    std::string name;

    bool operator==(const DeviceLockKey&) const = default;
};

// Case-insensitive (ASCII) equality of two device paths.
bool SamePath(std::string_view a, std::string_view b);

}  // namespace ohmwise::platform::hid
