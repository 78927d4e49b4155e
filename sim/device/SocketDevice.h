#pragma once
// Serves a device of a bus in this process to another process's virtual bus
// over its Unix-domain socket (docs/virtual-bus.md): Hello with the device's
// identity, every request of the far bus carried out on the local device and
// answered, every input report of the local device sent on as an Input.
//
// One thread drives it: Serve() waits for the far bus up to a time-out,
// answers what has come and forwards the input that is due.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/HidBus.h"
#include "platform/hid/SocketProtocol.h"
#include "platform/hid/VirtualHidBus.h"

namespace ohmwise::sim::device {

class SocketDevice {
public:
    // `bus` holds the device that `handle` has open; `spec` is how it
    // introduces itself (path, identity, strings, report descriptor).
    SocketDevice(platform::hid::HidBus& bus, int handle, platform::hid::VirtualDeviceSpec spec);
    ~SocketDevice();  // disconnects

    SocketDevice(const SocketDevice&) = delete;
    SocketDevice& operator=(const SocketDevice&) = delete;

    // Connects and says Hello until the bus answers. A bus that still has a
    // device of the same path (its last connection not yet gone) answers
    // busy: asked again until `patience` runs out. Returns the path the bus
    // gave the device, or empty with the reason in `why`.
    std::string Connect(const std::string& socketPath, std::chrono::milliseconds patience,
                        std::string* why);
    // Closes the connection: the far bus unplugs the device.
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // Waits up to `wait` for the far bus, answers its requests and sends the
    // local device's input reports. False once the far bus has closed the
    // connection (or it broke).
    bool Serve(std::chrono::milliseconds wait);

private:
    bool ConnectOnce(const std::string& socketPath, platform::hid::WireWelcome* welcome,
                     std::string* why);
    bool Send(platform::hid::WireType type, const std::vector<uint8_t>& body);
    bool Receive();
    bool Answer(const platform::hid::WireMessage& message);
    bool ForwardInput();

    platform::hid::HidBus& bus_;
    const int handle_;
    const platform::hid::VirtualDeviceSpec spec_;
    const uint16_t inputLength_;
    int fd_ = -1;
    platform::hid::WireReader reader_;
};

}  // namespace ohmwise::sim::device
