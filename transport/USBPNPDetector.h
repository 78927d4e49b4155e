#pragma once
// Tells its owner when a HID interface is plugged in or removed. The bus
// reports on a thread of its own; the detector hands each notice to the
// thread that created it (the main thread), where its events fire.

#include <QObject>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid/NoticeHub.h"
#include "transport/HIDGlobal.h"
#include "transport/ThreadWaker.h"

namespace ohmwise::transport {

class TUSBPNPDetector : public QObject {
    Q_OBJECT
public:
    explicit TUSBPNPDetector(std::vector<std::string> GUIDS, QObject* AOwner = nullptr);
    ~TUSBPNPDetector() override;

    TDeviceInfoEvent OnArrived;
    TDeviceInfoEvent OnRemoved;

private:
    // Runs on the detector's thread: resolves the notices queued so far.
    void ProcessPending();
    void ProcessDeviceChange(platform::hid::DeviceEvent event,
                             const platform::hid::DeviceInfo& device);
    void DoArrived(const THIDDeviceInfo& info);
    void DoRemoved(const THIDDeviceInfo& info);

    std::vector<std::string> FGUIDS;
    // Notices travel from the bus's thread under this lock; the waker only
    // says that there are some.
    std::mutex pendingMutex_;
    ThreadWaker waker_{[this] { ProcessPending(); }};
    std::deque<std::pair<platform::hid::DeviceEvent, platform::hid::DeviceInfo>> pending_;
    platform::hid::Subscription FDevNotifies;
};

}  // namespace ohmwise::transport
