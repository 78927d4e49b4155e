#pragma once
// The HID bus: what the console and the bridge library need from the
// system's HID class driver.
//
// Handles are plain ints, -1 invalid. On the hidraw bus a handle is the
// node's file descriptor; a virtual handle is a descriptor of its own
// (an eventfd), so handles of different buses never collide.
//
// Every call may run on any thread. One read may wait on a handle while
// other threads write, exchange feature reports, enumerate or close: Close,
// CancelIo and the removal of the device end a waiting read at once.
// Calls on an unknown or closed handle return InvalidHandle.
//
// Report buffers: byte 0 is the report ID (0 for devices without report
// IDs), data from byte 1 (see HidTypes.h).
//
// The bus of this process (the hidraw bus unless another is installed):
// platform/hid/ProcessBus.h.

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/hid/HidTypes.h"
#include "platform/hid/NoticeHub.h"

namespace ohmwise::platform::hid {

enum class OpenMode {
    Shared,     // fails with Busy only while another handle holds it exclusively
    Exclusive,  // fails with Busy while any other handle is open
};

class HidBus {
public:
    virtual ~HidBus() = default;

    // Every present interface, in a stable order (the same devices give the
    // same order on every call).
    virtual std::vector<DeviceInfo> Enumerate() = 0;

    // Opens the interface whose path equals `path` without regard to case.
    // Returns the handle, or -1 with the reason in `*error` (NotFound,
    // AccessDenied, Busy, NotSupported, IoError). A device may itself demand
    // exclusive opens.
    virtual int Open(std::string_view path, OpenMode mode = OpenMode::Shared,
                     HidError* error = nullptr) = 0;

    // Releases the handle: a read waiting on it ends with InvalidHandle.
    // Closing a handle whose device is gone succeeds.
    virtual HidError Close(int handle) = 0;

    // The identity record of the open interface (also after it is gone).
    virtual HidError GetInfo(int handle, DeviceInfo* info) = 0;

    // Takes one input report from the interrupt path into `report`, waiting
    // up to `timeout` for one to arrive (0: only what is queued). A report
    // longer than the buffer is cut. TimedOut when none came, Gone when the
    // device left, Cancelled after CancelIo.
    virtual IoResult Read(int handle, std::span<uint8_t> report,
                          std::chrono::milliseconds timeout) = 0;

    // Waits up to `timeout` until at least `reports` input reports are
    // queued on the handle, taking none of them, so that a reader that needs
    // several sleeps through their arrival instead of waking for each one.
    // None when they wait, TimedOut when fewer came; Gone, Cancelled and
    // InvalidHandle as for Read. A bus that cannot count its queue returns
    // None at once, and the reads that follow wait as usual.
    virtual HidError AwaitInput(int handle, size_t reports, std::chrono::milliseconds timeout) {
        (void)handle;
        (void)reports;
        (void)timeout;
        return HidError::None;
    }

    // Sends one output report on the interrupt path; TimedOut when the
    // device has not taken it within `timeout`.
    virtual IoResult Write(int handle, std::span<const uint8_t> report,
                           std::chrono::milliseconds timeout) = 0;

    // Control-path requests. For the Get requests, byte 0 of `report` names
    // the report ID on entry; the result counts the bytes filled in.
    virtual IoResult GetFeature(int handle, std::span<uint8_t> report) = 0;
    virtual IoResult SetFeature(int handle, std::span<const uint8_t> report) = 0;
    virtual IoResult GetInputReport(int handle, std::span<uint8_t> report) = 0;
    virtual IoResult SetOutputReport(int handle, std::span<const uint8_t> report) = 0;

    // Ends the reads waiting on the handle now (they return Cancelled);
    // later reads wait as usual.
    virtual HidError CancelIo(int handle) = 0;

    // Arrival and removal notices, called on a thread that the bus owns, one
    // at a time. A removal carries the record the device had while present.
    virtual Subscription Subscribe(DeviceListener listener) = 0;

    // What to lock so that no other program reads the device at `path` (any
    // letter case) while this one does. Unknown when the bus has no such
    // device.
    virtual DeviceLockKey LockKey(std::string_view path) {
        (void)path;
        return {};
    }
};

}  // namespace ohmwise::platform::hid
