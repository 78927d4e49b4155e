#include "transport/uEnumerator.h"

#include <optional>

#include "platform/hid/ProcessBus.h"

namespace ohmwise::transport {

namespace hid = platform::hid;

namespace {

// Reads exactly four hex digits after the first marker found. With "VID_" in "VID_12AB" the value
// grows 1, 18, 298, 4779, which is 0x12AB. "VID_12A" is too short: 0 + 4 + 4 exceeds its 7
// characters. Four digits cannot overflow 16 bits.
std::optional<uint16_t> HexWordAfter(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos || at + marker.size() + 4 > text.size()) return std::nullopt;
    uint16_t value = 0;
    for (size_t i = at + marker.size(); i < at + marker.size() + 4; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

}  // namespace

std::string GetRegistryProperty(const hid::DeviceInfo& device, RegistryProperty code) {
    switch (code) {
        case RegistryProperty::HardwareID:
            return UpperCase(device.hardwareId);
        case RegistryProperty::PhysicalDeviceObjectName:
            return UpperCase(device.physName);
    }
    return {};
}

bool FillDeviceInfo(THIDDeviceInfo& record, const hid::DeviceInfo& device, uint32_t eventKind) {
    record.HardwareID = GetRegistryProperty(device, RegistryProperty::HardwareID);
    const std::string physName = GetRegistryProperty(device, RegistryProperty::PhysicalDeviceObjectName);
    // A removal record keeps PhysName empty, while DeviceDesc and EnumName carry the same text for
    // both events.
    if (eventKind == kDeviceArrival) record.PhysName = physName;
    record.DeviceDesc = physName;
    record.EnumName = physName;
    // The markers match because the hardware ID was upper-cased above. An ID that cannot be read
    // leaves the field at its old value, 0 in a fresh record.
    if (auto vid = HexWordAfter(record.HardwareID, "VID_")) record.VendorID = *vid;
    if (auto pid = HexWordAfter(record.HardwareID, "PID_")) record.ProductID = *pid;
    return true;
}

bool FillInterfaceInfo(THIDDeviceInfo& record, const hid::DeviceInfo& device) {
    record.DevicePath = UpperCase(device.path);
    // Listing only what can be opened right now keeps cables held
    // exclusively by another program out of the choice.
    auto bus = hid::Bus();
    // Opened under the bus's own spelling of the path; the upper-case form is only the record's
    // identity.
    const int handle = bus->Open(device.path, hid::OpenMode::Shared);
    if (handle < 0) return false;
    hid::DeviceInfo opened;
    const bool known = bus->GetInfo(handle, &opened) == hid::HidError::None;
    // Closed before the result is tested, so a failed GetInfo does not leave the handle open.
    bus->Close(handle);
    if (!known) return false;
    record.Manufacture = opened.manufacturer;
    record.Product = opened.product;
    record.SerialNumber = opened.serialNumber;
    record.IndexedString = opened.indexedString1;
    record.FeatureReportByteLength = opened.featureReportLength;
    return true;
}

std::vector<THIDDeviceInfo> TEnumerator::GetDevices(const std::vector<std::string>& GUIDS) {
    std::vector<THIDDeviceInfo> result;
    for (const std::string& guid : GUIDS) {
        // Compared in upper case, so the caller's spelling does not matter. A GUID given twice
        // would list every cable twice.
        if (UpperCase(guid) != GUID_DEVINTERFACE_HID) continue;
        for (const hid::DeviceInfo& device : hid::Bus()->Enumerate()) {
            // Model is not set here and stays DMBrisk until a caller changes it;
            // TDeviceSelector::Open picks the backend by that field.
            THIDDeviceInfo record;
            FillDeviceInfo(record, device, kDeviceArrival);
            if (FillInterfaceInfo(record, device)) result.push_back(std::move(record));
        }
    }
    return result;
}

}  // namespace ohmwise::transport
