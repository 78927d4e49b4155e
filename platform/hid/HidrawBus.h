#pragma once
// The system's HID bus on Linux: hidraw nodes, enumerated from sysfs, read
// with poll(), with the control-path requests as hidraw ioctls, and arrival
// and removal notices from a udev monitor started with the first listener.
//
// Handles are the nodes' file descriptors. Exclusive opens are advisory
// flock() locks on the node: they keep out every program that opens through
// this bus, not programs that ignore the lock.
//
// A write waits for the node to take the report (poll for POLLOUT) for at
// most the caller's time-out, then fails with TimedOut.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/hid/HidBus.h"
#include "platform/hid/Sysfs.h"
#include "platform/hid/UdevMonitor.h"

namespace ohmwise::platform::hid {

class HidrawBus : public HidBus {
public:
    // What starts the notice source (UdevMonitor::Start; tests give others).
    using MonitorStarter =
        std::function<std::unique_ptr<UdevMonitor>(UdevMonitor::Handler, std::string* error)>;

    explicit HidrawBus(SysfsRoots roots = {});
    HidrawBus(SysfsRoots roots, MonitorStarter startMonitor);
    ~HidrawBus() override;

    std::vector<DeviceInfo> Enumerate() override;
    int Open(std::string_view path, OpenMode mode = OpenMode::Shared,
             HidError* error = nullptr) override;
    HidError Close(int handle) override;
    HidError GetInfo(int handle, DeviceInfo* info) override;
    IoResult Read(int handle, std::span<uint8_t> report,
                  std::chrono::milliseconds timeout) override;
    IoResult Write(int handle, std::span<const uint8_t> report,
                   std::chrono::milliseconds timeout) override;
    IoResult GetFeature(int handle, std::span<uint8_t> report) override;
    IoResult SetFeature(int handle, std::span<const uint8_t> report) override;
    IoResult GetInputReport(int handle, std::span<uint8_t> report) override;
    IoResult SetOutputReport(int handle, std::span<const uint8_t> report) override;
    HidError CancelIo(int handle) override;
    Subscription Subscribe(DeviceListener listener) override;
    // The node itself: every program that opens it, of any user, finds the
    // same lock there.
    DeviceLockKey LockKey(std::string_view path) override;

    // Why the notice source could not start, empty when it runs or has not
    // been asked for yet. A failed start is reported once (BusProblems.h).
    std::string MonitorError() const;

    // After lost events: posts the removals and arrivals since the last look.
    void Rescan();

    struct Node;

private:
    std::shared_ptr<Node> Find(int handle) const;
    void StartMonitor();
    void OnUevent(UdevMonitor::Action action, std::string_view name);

    HidrawDirectory directory_;
    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<Node>> nodes_;
    NoticeHub hub_;
    const MonitorStarter startMonitor_;
    mutable std::mutex monitorMutex_;
    std::unique_ptr<UdevMonitor> monitor_;
    std::string monitorError_;
};

}  // namespace ohmwise::platform::hid
