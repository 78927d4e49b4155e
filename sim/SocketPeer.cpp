/*
 * Connect opens the device on the local bus, completes the handshake and only then starts two
 * threads that share one SocketClient; Disconnect undoes this in reverse. A non-null `client_`
 * marks a session not yet torn down, even if the remote side has already hung up. No lock guards
 * the members, so callers must serialise Connect, Disconnect and Connected.
 */
#include "sim/SocketPeer.h"

#include <chrono>

namespace ohmwise::sim {

namespace hid = platform::hid;

namespace {

using namespace std::chrono_literals;

// How long the input thread waits for a report before it looks whether the
// connection is still up.
constexpr auto kInputPoll = 20ms;
// The request thread waits until a request comes or the connection ends.
constexpr auto kUntilRequest = -1ms;

}  // namespace

SocketPeer::SocketPeer(std::shared_ptr<hid::VirtualHidBus> localBus, std::string devicePath,
                       std::vector<uint8_t> reportDescriptor)
    : SocketPeer(std::move(localBus), std::move(devicePath), std::move(reportDescriptor),
                 Options{}) {}

SocketPeer::SocketPeer(std::shared_ptr<hid::VirtualHidBus> localBus, std::string devicePath,
                       std::vector<uint8_t> reportDescriptor, Options options)
    : localBus_(std::move(localBus)),
      devicePath_(std::move(devicePath)),
      reportDescriptor_(std::move(reportDescriptor)),
      options_(options) {}

SocketPeer::~SocketPeer() {
    // Destroying a std::thread that is still joinable would terminate the process.
    Disconnect();
}

std::optional<hid::VirtualDeviceSpec> SocketPeer::SpecOfDevice() const {
    for (const hid::DeviceInfo& info : localBus_->Enumerate()) {
        if (!hid::SamePath(info.path, devicePath_)) continue;
        return hid::SpecOf(info, reportDescriptor_);
    }
    return std::nullopt;
}

std::optional<std::string> SocketPeer::Connect(const std::string& socketPath, std::string* error) {
    auto fail = [&](std::string text) -> std::optional<std::string> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    // After a remote hang-up this still refuses, until Disconnect has joined the old threads.
    if (client_) return fail("connected already");
    const auto spec = SpecOfDevice();
    if (!spec) return fail("no device " + devicePath_ + " on the peer's bus");
    const int handle = localBus_->Open(devicePath_);
    if (handle < 0) return fail("cannot open " + devicePath_ + " on the peer's bus");

    auto client = std::make_unique<hid::SocketClient>(*localBus_, handle, *spec, options_);
    const auto path = client->Connect(socketPath, error);
    if (!path) {
        // The client was built on this handle, so it goes before the handle is closed.
        client.reset();
        localBus_->Close(handle);
        return std::nullopt;
    }
    // Members are set only on success, so a failed Connect leaves the peer ready for another try.
    handle_ = handle;
    client_ = std::move(client);
    // The raw pointer stays valid because Disconnect joins both threads before it resets
    // `client_`.
    hid::SocketClient* shared = client_.get();
    requests_ = std::thread([shared] {
        while (shared->AnswerRequests(kUntilRequest)) {
        }
    });
    input_ = std::thread([shared] {
        while (shared->ForwardInput(kInputPoll)) {
        }
    });
    return path;
}

void SocketPeer::Disconnect() {
    if (!client_) return;
    // Must precede the joins: the request thread waits without a time limit, so only the end of
    // the connection releases it.
    client_->HangUp();
    requests_.join();
    input_.join();
    client_.reset();  // the socket is closed only after both threads have ended
    localBus_->Close(handle_);
    handle_ = -1;
}

bool SocketPeer::Connected() const {
    return client_ && client_->Connected();
}

}  // namespace ohmwise::sim
