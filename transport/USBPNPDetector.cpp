#include "transport/USBPNPDetector.h"

#include <algorithm>

#include "platform/hid/HidBus.h"
#include "transport/uEnumerator.h"

namespace ohmwise::transport {

namespace hid = platform::hid;

TUSBPNPDetector::TUSBPNPDetector(std::vector<std::string> GUIDS, QObject* AOwner)
    : QObject(AOwner), FGUIDS(std::move(GUIDS)) {
    const bool watchesHid = std::any_of(FGUIDS.begin(), FGUIDS.end(), [](const std::string& g) {
        return UpperCase(g) == GUID_DEVINTERFACE_HID;
    });
    if (!watchesHid) return;
    // The destructor ends the subscription, which waits for a listener call
    // in progress, so `this` outlives every call below; the queued call is
    // dropped by Qt when the detector is gone before it would run.
    FDevNotifies = hid::Bus()->Subscribe([this](hid::DeviceEvent event, const hid::DeviceInfo& device) {
        QMetaObject::invokeMethod(
            this, [this, event, device] { ProcessDeviceChange(event, device); },
            Qt::QueuedConnection);
    });
}

TUSBPNPDetector::~TUSBPNPDetector() { FDevNotifies.Reset(); }

void TUSBPNPDetector::ProcessDeviceChange(hid::DeviceEvent event, const hid::DeviceInfo& device) {
    THIDDeviceInfo record;
    record.DevicePath = UpperCase(device.path);
    if (event == hid::DeviceEvent::Removed) {
        FillDeviceInfo(record, device, kDeviceRemoveComplete);
        DoRemoved(record);
        return;
    }
    FillDeviceInfo(record, device, kDeviceArrival);
    if (FillInterfaceInfo(record, device)) DoArrived(record);
}

void TUSBPNPDetector::DoArrived(const THIDDeviceInfo& info) {
    if (OnArrived) OnArrived(info);
}

void TUSBPNPDetector::DoRemoved(const THIDDeviceInfo& info) {
    if (OnRemoved) OnRemoved(info);
}

}  // namespace ohmwise::transport
