#pragma once
// Device records and event types shared by the cable backends, the selector
// and the hot-plug detector.

#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QObject;

namespace ohmwise::transport {

// DMRemote: a meter another machine publishes through an MQTT broker
// (transport/RemoteDevices.h), reached as a cable is.
enum class TDeviceModel : uint8_t { DMBrisk = 0, DMCP2110 = 1, DMVISA = 2, DMRemote = 3 };

// One HID interface. `DevicePath` (upper case) is its identity everywhere.
struct THIDDeviceInfo {
    std::string DevicePath;
    std::string DeviceDesc;
    std::string HardwareID;
    std::string PhysName;
    std::string Manufacture;
    std::string Product;
    std::string SerialNumber;
    std::string IndexedString;
    std::string EnumName;
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    uint16_t FeatureReportByteLength = 0;
    int32_t Index = 0;
    TDeviceModel Model = TDeviceModel::DMBrisk;
    QVariant Reserved;

    // A record whose path is blank names no device.
    bool NamesDevice() const;
};

struct TDataBuff {
    std::array<uint8_t, 1024> Data{};
    uint32_t Len = 0;
};

// Events are plain callbacks; an unassigned one is not called.
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TReadDataEvent = std::function<void(const uint8_t* Data, int32_t Length)>;
using TDeviceInfoEvent = std::function<void(const THIDDeviceInfo& DeviceInfo)>;

// The interface class of HID devices: the only class the console lists.
inline constexpr const char* GUID_DEVINTERFACE_HID = "{4D1E55B2-F16F-11CF-88CB-001111000030}";

std::string UpperCase(std::string text);

}  // namespace ohmwise::transport
