#pragma once
// Tells its owner when a HID interface is plugged in or removed. The bus
// reports on a thread of its own; the detector hands each notice to the
// thread that created it (the main thread), where its events fire.

#include <QObject>
#include <string>
#include <vector>

#include "platform/hid/NoticeHub.h"
#include "transport/HIDGlobal.h"

namespace ohmwise::transport {

class TUSBPNPDetector : public QObject {
    Q_OBJECT
public:
    explicit TUSBPNPDetector(std::vector<std::string> GUIDS, QObject* AOwner = nullptr);
    ~TUSBPNPDetector() override;

    TDeviceInfoEvent OnArrived;
    TDeviceInfoEvent OnRemoved;

private:
    void ProcessDeviceChange(platform::hid::DeviceEvent event,
                             const platform::hid::DeviceInfo& device);
    void DoArrived(const THIDDeviceInfo& info);
    void DoRemoved(const THIDDeviceInfo& info);

    std::vector<std::string> FGUIDS;
    platform::hid::Subscription FDevNotifies;
};

}  // namespace ohmwise::transport
