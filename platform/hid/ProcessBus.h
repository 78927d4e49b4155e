#pragma once
// The bus of this process: both the console and the bridge library use it.
// Until something else is installed it is the system's hidraw bus.

#include <memory>

#include "platform/hid/HidBus.h"

namespace ohmwise::platform::hid {

std::shared_ptr<HidBus> Bus();

// Makes `bus` the bus of this process and returns the previous one. Handles
// opened on the previous bus stay with it. Installing null restores the
// hidraw bus.
std::shared_ptr<HidBus> InstallBus(std::shared_ptr<HidBus> bus);

}  // namespace ohmwise::platform::hid
