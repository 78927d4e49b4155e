#pragma once
// The virtual devices of a run started with --demo or --virtual-bus: the
// demo cables with their stand-in meters and the socket server, on a virtual
// bus beside the real cables.

#include <memory>

#include "launch/LaunchOptions.h"

namespace ohmwise::platform::hid {
class VirtualHidBus;
class HidBus;
class VirtualSocketServer;
}  // namespace ohmwise::platform::hid
namespace ohmwise::sim::chips {
class VirtualCp2110;
}
namespace ohmwise::sim::chips {
class VirtualBrisk;
}

namespace ohmwise::launch {

// The virtual devices of this run, installed on the process's HID bus for as
// long as the object lives.
class VirtualDevices {
public:
    // Null when nothing virtual was asked for; throws std::runtime_error when
    // the socket cannot be served.
    static std::unique_ptr<VirtualDevices> Install(const LaunchOptions& options);
    ~VirtualDevices();

    VirtualDevices(const VirtualDevices&) = delete;
    VirtualDevices& operator=(const VirtualDevices&) = delete;

    platform::hid::VirtualHidBus& Bus() { return *bus_; }
    sim::chips::VirtualCp2110* DemoCable() { return demoCable_.get(); }
    sim::chips::VirtualBrisk* DemoBrisk() { return demoBrisk_.get(); }

private:
    VirtualDevices() = default;

    std::shared_ptr<platform::hid::VirtualHidBus> bus_;
    std::shared_ptr<platform::hid::HidBus> previous_;
    std::unique_ptr<sim::chips::VirtualCp2110> demoCable_;
    std::unique_ptr<sim::chips::VirtualBrisk> demoBrisk_;
    std::unique_ptr<platform::hid::VirtualSocketServer> server_;
};

}  // namespace ohmwise::launch
