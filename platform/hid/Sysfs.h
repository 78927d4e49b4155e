#pragma once
// The identities of hidraw nodes, read from sysfs without opening the nodes:
//
//   <sys>/class/hidraw/hidrawN/device    the HID device folder:
//       uevent              HID_ID=bus:vendor:product (hex), HID_NAME,
//                           HID_PHYS, HID_UNIQ
//       report_descriptor   the raw descriptor
//   the nearest ancestor whose uevent says DEVTYPE=usb_device:
//       manufacturer, product, serial, bcdDevice (hex), descriptors (the USB
//       device descriptor; bytes 14-16 are the indexes of the three strings)
//
// Both roots are configurable so tests can build a fake tree in a temp folder.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/HidTypes.h"

namespace ohmwise::platform::hid {

struct SysfsRoots {
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
};

// KEY=VALUE lines of a uevent file; lines without "=" are skipped.
std::map<std::string, std::string, std::less<>> ParseUevent(std::string_view text);

// The identity of one node, or nullopt when its sysfs entry is incomplete
// (no HID device folder or no parsable HID_ID).
std::optional<DeviceInfo> ReadHidrawIdentity(const SysfsRoots& roots, std::string_view name);

// Names of the hidraw nodes in <sys>/class/hidraw, by node number.
std::vector<std::string> ListHidrawNames(const SysfsRoots& roots);

// The identities of the present nodes, plus the last known identity of every
// node seen, so that a removal, whose sysfs entry is already gone, can still
// be told with its IDs. Thread-safe.
class HidrawDirectory {
public:
    explicit HidrawDirectory(SysfsRoots roots) : roots_(std::move(roots)) {}

    const SysfsRoots& roots() const { return roots_; }
    std::string NodePath(std::string_view name) const;

    // Every present node with a readable identity; remembers them all.
    std::vector<DeviceInfo> Enumerate();

    // A node appeared: its identity, remembered; nullopt when unreadable.
    std::optional<DeviceInfo> Arrived(std::string_view name);

    // A node disappeared: the identity it had, forgotten now. When it was
    // never seen, a record with only the path.
    DeviceInfo Removed(std::string_view name);

    struct Changes {
        std::vector<DeviceInfo> arrived;
        std::vector<DeviceInfo> removed;  // with the identity they had
    };
    // Compares the present nodes with those remembered: what came and went.
    Changes Rescan();

    // Paths of the nodes that exist now, in sysfs or in the device folder.
    std::vector<std::string> NodePaths() const;

private:
    const SysfsRoots roots_;
    std::mutex mutex_;
    std::map<std::string, DeviceInfo, std::less<>> known_;  // by node name
};

// The candidate equal to `requested`, else the first one equal to it without
// regard to case (the console upper-cases every device path).
std::optional<std::string> MatchNodePath(std::string_view requested,
                                         const std::vector<std::string>& candidates);

}  // namespace ohmwise::platform::hid
