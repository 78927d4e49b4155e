#pragma once
// Lets other processes plug devices into a virtual bus. The server listens on
// a Unix-domain stream socket; a process that connects describes its device
// (Hello) and stays plugged in until it disconnects. The bus forwards output,
// feature and input-report requests to it and waits for the answers; its
// input reports are queued for reads. Protocol: docs/virtual-bus.md.
//
// One thread serves every connection from a poll loop, so a crowd of clients
// costs descriptors, never threads; the number of devices and of connections
// still waiting for their Hello are both capped.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/hid/VirtualHidBus.h"

namespace ohmwise::platform::hid {

class VirtualSocketServer {
public:
    // Starts the server's thread; may throw std::system_error like std::thread.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    struct Options {
        // How long a bus call waits for the client's answer (TimedOut after).
        std::chrono::milliseconds requestTimeout{1000};
        // A client that has not said Hello by then is disconnected.
        std::chrono::milliseconds helloTimeout{3000};
        // Devices plugged in at once; a Hello beyond them is refused (busy).
        size_t maxDevices = 64;
        // Connections still waiting for their Hello; more are closed at once.
        size_t maxPending = 128;
        // How long the server stops accepting when it runs out of descriptors.
        std::chrono::milliseconds acceptBackoff{100};
        // Empty: std::thread.
        ThreadStarter startThread{};
    };

    // Listens on `socketPath` (owner-only, mode 0600). A socket file left
    // there by an earlier run is replaced, but not one that another process
    // still answers on. Null with the reason in `*error` when it cannot listen.
    static std::unique_ptr<VirtualSocketServer> Listen(std::shared_ptr<VirtualHidBus> bus,
                                                       const std::string& socketPath,
                                                       std::string* error = nullptr);
    static std::unique_ptr<VirtualSocketServer> Listen(std::shared_ptr<VirtualHidBus> bus,
                                                       const std::string& socketPath,
                                                       Options options,
                                                       std::string* error = nullptr);

    // Stops listening, disconnects every client (their devices are
    // unplugged) and removes the socket file.
    ~VirtualSocketServer();

    const std::string& socketPath() const { return socketPath_; }

    // Clients whose device is plugged in now.
    size_t DeviceCount() const { return devices_.load(); }
    // Open client connections, with or without a device.
    size_t ConnectionCount() const { return connections_.load(); }

    VirtualSocketServer(const VirtualSocketServer&) = delete;
    VirtualSocketServer& operator=(const VirtualSocketServer&) = delete;

    class Loop;

private:
    VirtualSocketServer(std::string socketPath, int listenFd, int stopFd);

    const std::string socketPath_;
    const int listenFd_;
    const int stopFd_;  // eventfd: set once, ends the server's thread
    std::atomic<size_t> devices_{0};
    std::atomic<size_t> connections_{0};
    std::unique_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace ohmwise::platform::hid
