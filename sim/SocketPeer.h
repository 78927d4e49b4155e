#pragma once
// The far end of the virtual-bus socket (docs/virtual-bus.md): serves one
// device of a bus of its own to another bus over the socket, as a separate
// device process would. Whatever the device is (a virtual bridge chip with
// its meter, or any behaviour), the peer keeps a handle open on it, answers
// the requests of the remote bus with calls on that handle, and forwards the
// device's input reports as they come.
//
// The protocol is platform/hid/SocketClient's. Threads: one answers
// requests, one reads input reports; both end when the remote bus hangs up,
// the device leaves or Disconnect is called.
//
//   auto local = std::make_shared<VirtualHidBus>();
//   VirtualBrisk chip(meter, {.path = "peer:brisk"});
//   chip.Plug(*local);
//   SocketPeer peer(local, "peer:brisk", VirtualBrisk::ReportDescriptor());
//   peer.Connect(socketPath);   // plugged in on the remote bus
//   peer.Disconnect();          // pulled out again

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/SocketClient.h"
#include "platform/hid/VirtualHidBus.h"

namespace ohmwise::sim {

class SocketPeer {
public:
    // How long the peer waits for the Welcome of the remote bus, the
    // time-out of a write that the remote bus asks for on the device, and
    // how long a busy remote bus is asked again.
    using Options = platform::hid::SocketClient::Options;

    // `devicePath` names the device on `localBus`; `reportDescriptor` is what
    // the remote bus computes its report lengths from.
    SocketPeer(std::shared_ptr<platform::hid::VirtualHidBus> localBus, std::string devicePath,
               std::vector<uint8_t> reportDescriptor);
    SocketPeer(std::shared_ptr<platform::hid::VirtualHidBus> localBus, std::string devicePath,
               std::vector<uint8_t> reportDescriptor, Options options);
    ~SocketPeer();  // disconnects

    SocketPeer(const SocketPeer&) = delete;
    SocketPeer& operator=(const SocketPeer&) = delete;

    // Connects to the bus at `socketPath` and plugs the device in there,
    // under the device's own path. Returns the path the remote bus gave it;
    // null with the reason in `*error` when the device is missing, the bus
    // cannot be reached or it refuses the device.
    std::optional<std::string> Connect(const std::string& socketPath, std::string* error = nullptr);
    // Hangs up: the remote bus unplugs the device. Idempotent.
    void Disconnect();
    // Connected and not yet hung up by either side.
    bool Connected() const;

private:
    std::optional<platform::hid::VirtualDeviceSpec> SpecOfDevice() const;

    const std::shared_ptr<platform::hid::VirtualHidBus> localBus_;
    const std::string devicePath_;
    const std::vector<uint8_t> reportDescriptor_;
    const Options options_;
    int handle_ = -1;
    std::unique_ptr<platform::hid::SocketClient> client_;
    std::thread requests_;
    std::thread input_;
};

}  // namespace ohmwise::sim
