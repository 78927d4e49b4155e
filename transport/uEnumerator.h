#pragma once
// Lists the present HID interfaces with their identities. Knows nothing
// about chips: the backends filter the list.

#include <string>
#include <vector>

#include "platform/hid/HidTypes.h"
#include "transport/HIDGlobal.h"

namespace ohmwise::transport {

// The device-change codes a record is filled for.
inline constexpr uint32_t kDeviceArrival = 0x8000;
inline constexpr uint32_t kDeviceRemoveComplete = 0x8004;

// What the system knows of a device without opening it.
enum class RegistryProperty { HardwareID = 1, PhysicalDeviceObjectName = 14 };

class TEnumerator {
public:
    explicit TEnumerator(std::vector<std::string> GUIDS = {}) : GUIDS_(std::move(GUIDS)) {}

    // Every usable interface of the given classes, in enumeration order.
    // Interfaces that cannot be opened or queried are left out.
    static std::vector<THIDDeviceInfo> GetDevices(const std::vector<std::string>& GUIDS);

private:
    std::vector<std::string> GUIDS_;
};

// The property as upper-case text, empty when the device has none.
std::string GetRegistryProperty(const platform::hid::DeviceInfo& device, RegistryProperty code);

// HardwareID, PhysName (arrivals and enumeration only), DeviceDesc, EnumName
// and the IDs parsed from the hardware ID. A marker followed by anything but
// four hex digits leaves that ID as it was.
bool FillDeviceInfo(THIDDeviceInfo& record, const platform::hid::DeviceInfo& device,
                    uint32_t eventKind);

// DevicePath, the USB strings and the feature report length; False when the
// interface cannot be opened (another program holds it exclusively, it is
// gone, access is denied).
bool FillInterfaceInfo(THIDDeviceInfo& record, const platform::hid::DeviceInfo& device);

}  // namespace ohmwise::transport
