/*
 * Lists hidraw nodes with wanted IDs that this process lacks permission to open, by enumerating
 * sysfs and trying each match.
 */
#include "platform/hid/NodeAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ohmwise::platform::hid {
namespace {

bool IsKnown(const DeviceInfo& info, std::span<const UsbIds> ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const UsbIds& known) {
        return known.vendorId == info.vendorId && known.productId == info.productId;
    });
}

bool OpenIsDenied(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    // Other failures, such as a node that has just vanished, do not count as denied.
    return errno == EACCES || errno == EPERM;
}

}  // namespace

std::vector<std::string> DeniedNodes(const SysfsRoots& roots, std::span<const UsbIds> ids) {
    std::vector<std::string> denied;
    for (const DeviceInfo& info : HidrawDirectory(roots).Enumerate()) {
        // IDs are tested first, so unrelated devices are never opened.
        if (IsKnown(info, ids) && OpenIsDenied(info.path)) denied.push_back(info.path);
    }
    return denied;
}

}  // namespace ohmwise::platform::hid
