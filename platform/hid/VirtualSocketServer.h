#pragma once
// Lets other processes plug devices into a virtual bus. The server listens on
// a Unix-domain stream socket; a process that connects describes its device
// (Hello) and stays plugged in until it disconnects. The bus forwards output,
// feature and input-report requests to it and waits for the answers; its
// input reports are queued for reads. Protocol: docs/virtual-bus.md.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/VirtualHidBus.h"

namespace ohmwise::platform::hid {

class VirtualSocketServer {
public:
    struct Options {
        // How long a bus call waits for the client's answer (TimedOut after).
        std::chrono::milliseconds requestTimeout{1000};
    };

    // Listens on `socketPath`, replacing a socket file left there by an
    // earlier run. Null with the reason in `*error` when it cannot listen.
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
    size_t DeviceCount() const;

    VirtualSocketServer(const VirtualSocketServer&) = delete;
    VirtualSocketServer& operator=(const VirtualSocketServer&) = delete;

    class Connection;

private:
    VirtualSocketServer(std::shared_ptr<VirtualHidBus> bus, std::string socketPath, Options options,
                        int listenFd, int stopFd);
    void AcceptLoop();
    void ReapFinished();

    const std::shared_ptr<VirtualHidBus> bus_;
    const std::string socketPath_;
    const Options options_;
    const int listenFd_;
    const int stopFd_;  // eventfd: set once, ends every thread of the server
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::thread acceptThread_;
};

}  // namespace ohmwise::platform::hid
