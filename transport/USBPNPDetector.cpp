/*
 * Turns the bus's notices into OnArrived and OnRemoved calls on the detector's own thread. The bus
 * listener only queues a copy of each notice and wakes that thread, where ProcessPending takes
 * them out oldest first and builds a record for each. If the HID class is not among the GUIDs,
 * nothing is subscribed and no notice arrives.
 */
#include "transport/USBPNPDetector.h"

#include <algorithm>

#include "platform/hid/ProcessBus.h"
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
    // in progress, so `this` outlives every call below.
    FDevNotifies = hid::Bus()->Subscribe([this](hid::DeviceEvent event, const hid::DeviceInfo& device) {
        {
            std::lock_guard lock(pendingMutex_);
            pending_.emplace_back(event, device);
        }
        waker_.Wake();
    });
}

void TUSBPNPDetector::ProcessPending() {
    for (;;) {
        std::pair<hid::DeviceEvent, hid::DeviceInfo> notice;
        {
            std::lock_guard lock(pendingMutex_);
            if (pending_.empty()) return;
            notice = std::move(pending_.front());
            pending_.pop_front();
        }
        // The lock is free here, so the bus's thread can queue more while a handler runs; the loop
        // picks those up as well.
        ProcessDeviceChange(notice.first, notice.second);
    }
}

// Ended before the members go, since the listener uses the mutex, the queue and the waker.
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
    // An arrival is reported only if this step succeeds; a removal does without it.
    if (FillInterfaceInfo(record, device)) DoArrived(record);
}

void TUSBPNPDetector::DoArrived(const THIDDeviceInfo& info) {
    if (OnArrived) OnArrived(info);
}

void TUSBPNPDetector::DoRemoved(const THIDDeviceInfo& info) {
    if (OnRemoved) OnRemoved(info);
}

}  // namespace ohmwise::transport
