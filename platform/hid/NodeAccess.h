#pragma once
// Which hidraw nodes of known cables this process may not open. Opening a
// node is the only reliable test: access(2) answers for the real user and
// ignores ACLs that udev's "uaccess" tag grants.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/Sysfs.h"

namespace ohmwise::platform::hid {

struct UsbIds {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// The node paths of the present interfaces with one of `ids` whose open for
// reading and writing fails for lack of permission, by node number.
std::vector<std::string> DeniedNodes(const SysfsRoots& roots, std::span<const UsbIds> ids);

}  // namespace ohmwise::platform::hid
