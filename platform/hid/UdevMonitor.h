#pragma once
// Watches hidraw nodes come and go through libudev. The "udev" source
// reports a node once udevd has created it and applied the access rules;
// without a udev daemon only the "kernel" source delivers anything, and
// earlier (devtmpfs has made the node, but no rule has run yet).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace ohmwise::platform::hid {

class UdevMonitor {
public:
    // Lost: the kernel dropped events (the socket overflowed, ENOBUFS); the
    // name is empty and the owner must look again.
    enum class Action { Add, Remove, Lost };
    // Called on the monitor's thread with the node name ("hidraw3").
    using Handler = std::function<void(Action, std::string_view name)>;

    // Starts watching; null with the reason in `*error` when no monitor can
    // be made (no netlink access, no libudev context).
    static std::unique_ptr<UdevMonitor> Start(Handler handler, std::string* error = nullptr);

    // Stops the thread; returns promptly.
    ~UdevMonitor();

    // "udev" or "kernel".
    std::string_view source() const { return source_; }

    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

private:
    struct Native;

    UdevMonitor(std::unique_ptr<Native> native, std::string source, Handler handler, int stopFd);
    void Run();

    std::unique_ptr<Native> native_;
    const std::string source_;
    const Handler handler_;
    const int stopFd_;
    std::thread thread_;
};

// Whether a udev daemon runs on this system (it owns /run/udev/control).
bool UdevDaemonRunning();

}  // namespace ohmwise::platform::hid
