#pragma once
// The device side of the virtual-bus socket (docs/virtual-bus.md): serves a
// device that a handle has open on a bus of this process to the virtual bus
// of another process. It says Hello with the device's identity and waits for
// the Welcome (nothing else may come before it), carries out every request
// of the far bus on the handle and answers it, and sends the device's input
// reports on as Inputs.
//
// One thread may drive it (Serve, with a short wait, in a loop), or two may
// share it: one answering requests, one forwarding input. Sends are
// serialised; HangUp may come from any thread. When either side ends the
// connection (the far bus hangs up or breaks the stream, the device leaves,
// a send fails), the client hangs up, and every call returns false from
// then on.
//
//   hid::SocketClient client(bus, handle, hid::SpecOf(info, descriptor), {});
//   const auto path = client.Connect(socketPath, &why);   // plugged in there
//   while (client.Serve(5ms)) {}                          // until hung up

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/HidBus.h"
#include "platform/hid/SocketProtocol.h"
#include "platform/hid/VirtualHidBus.h"

namespace ohmwise::platform::hid {

class SocketClient {
public:
    struct Options {
        // How long the bus may take to answer a Hello.
        std::chrono::milliseconds welcomeTimeout{5000};
        // The time-out of a write that the far bus asks for on the device.
        std::chrono::milliseconds writeTimeout{1000};
        // A bus that still has a device of the same path (its last connection
        // not yet gone) answers busy: Hello again until this runs out. Zero
        // tries once.
        std::chrono::milliseconds busyPatience{0};
    };

    // `bus` holds the device that `handle` has open (the handle stays the
    // caller's); `spec` is how it introduces itself (path, identity,
    // strings, report descriptor).
    SocketClient(HidBus& bus, int handle, VirtualDeviceSpec spec, Options options);
    ~SocketClient();  // closes the connection

    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // Connects to the bus at `socketPath` and says Hello (again while the
    // bus answers busy, see Options). Returns the path the bus gave the
    // device; null with the reason in `*why` when the bus cannot be reached,
    // does not welcome the device or refuses it. Once per client.
    std::optional<std::string> Connect(const std::string& socketPath, std::string* why = nullptr);

    // Waits up to `wait` (negative: until something comes) for requests of
    // the far bus and answers every one that has come.
    bool AnswerRequests(std::chrono::milliseconds wait);
    // Waits up to `wait` for an input report of the device, then sends it
    // and every other one queued by now on.
    bool ForwardInput(std::chrono::milliseconds wait);
    // Both in turn, for a client driven by one thread: waits up to `wait`
    // for the far bus, answers it and forwards the input that is due.
    bool Serve(std::chrono::milliseconds wait);

    // Hangs up: the far bus unplugs the device, and a call waiting on
    // another thread returns false. The socket stays open until Close, so
    // that such a call never meets a reused descriptor.
    void HangUp();
    // Closes the socket; only once no other thread is in a call.
    void Close();

    // Connected and not yet hung up by either side.
    bool Connected() const { return fd_ >= 0 && alive_; }
    // The socket, for the caller's own poll (-1 while not connected).
    int Fd() const { return fd_; }

private:
    std::optional<WireWelcome> ConnectOnce(const std::string& socketPath, std::string* why);
    std::optional<WireWelcome> AwaitWelcome();
    bool Send(WireType type, std::span<const uint8_t> body);
    bool Receive(std::chrono::milliseconds wait);
    bool AnswerArrived();
    WireReply Carry(const WireRequest& request);

    HidBus& bus_;
    const int handle_;
    const VirtualDeviceSpec spec_;
    const Options options_;
    int fd_ = -1;
    std::atomic<bool> alive_{false};
    std::mutex sendMutex_;
    WireReader reader_;                 // on the thread that answers requests
    std::vector<uint8_t> inputReport_;  // on the thread that forwards input
};

}  // namespace ohmwise::platform::hid
