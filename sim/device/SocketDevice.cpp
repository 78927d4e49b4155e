/*
 * Bridges a locally opened HID device to a bus at the far end of a Unix-domain stream socket.
 * Connecting sends a Hello and waits for the Welcome; from then on a Serve call feeds what has
 * arrived to the reader, answers the decoded requests through the local bus and drains the
 * device's queued input reports. Replies and input reports share the one socket, and everything
 * runs on the caller's thread without locks. The descriptor doubles as the connection state: -1
 * means disconnected, and a failed send or receive ends with it closed.
 */
#include "sim/device/SocketDevice.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace ohmwise::sim::device {
namespace {

namespace hid = platform::hid;
using namespace std::chrono_literals;

// How long the bus may take to welcome a device.
constexpr auto kWelcomeWait = 2000ms;
// Between two Hellos that the bus found busy.
constexpr auto kBusyRetry = 10ms;

// A failed query gives 0, which ForwardInput raises to a one-byte buffer.
uint16_t InputLength(hid::HidBus& bus, int handle) {
    hid::DeviceInfo info;
    if (bus.GetInfo(handle, &info) != hid::HidError::None) return 0;
    return info.inputReportLength;
}

}  // namespace

// The report length is asked once, here, so the handle has to be open already. The bus is held by
// reference and must outlive this object; closing the handle stays with the caller.
SocketDevice::SocketDevice(hid::HidBus& bus, int handle, hid::VirtualDeviceSpec spec)
    : bus_(bus), handle_(handle), spec_(std::move(spec)), inputLength_(InputLength(bus, handle)) {}

SocketDevice::~SocketDevice() {
    Disconnect();
}

// Each try uses a fresh socket. The deadline is checked after a try, so even zero patience makes
// one, and a try under way may still wait kWelcomeWait beyond it.
std::string SocketDevice::Connect(const std::string& socketPath, std::chrono::milliseconds patience,
                                  std::string* why) {
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        hid::WireWelcome welcome;
        if (!ConnectOnce(socketPath, &welcome, why)) return {};
        if (welcome.status == hid::HidError::None) return welcome.path;
        Disconnect();
        // Busy is the one status worth another try; a failed connect has already returned above.
        if (welcome.status != hid::HidError::Busy || std::chrono::steady_clock::now() > end) {
            if (why)
                *why = "the bus refused the device (status " +
                       std::to_string(hid::StatusByte(welcome.status)) + ")";
            return {};
        }
        std::this_thread::sleep_for(kBusyRetry);
    }
}

// True means that a Welcome was decoded, whatever its status: the caller judges that. Expects fd_
// to be -1 on entry, as the new descriptor replaces it.
bool SocketDevice::ConnectOnce(const std::string& socketPath, hid::WireWelcome* welcome,
                               std::string* why) {
    sockaddr_un address{};
    // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 characters is the
    // longest path.
    if (socketPath.size() >= sizeof address.sun_path) {
        if (why) *why = "socket path too long";
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The reason is built before Disconnect, because close may change errno.
        if (why)
            *why = std::string("cannot connect to ") + socketPath + ": " + std::strerror(errno);
        Disconnect();
        return false;
    }
    // Bytes or a broken state left from an earlier connection would upset the framing of this one.
    reader_ = {};
    if (!Send(hid::WireType::Hello, hid::EncodeHello(spec_))) {
        if (why) *why = "the bus closed the connection";
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + kWelcomeWait;
    while (fd_ >= 0) {
        if (auto message = reader_.Next()) {
            // Nothing but the Welcome can come before it.
            auto decoded = message->type == hid::WireType::Welcome
                               ? hid::DecodeWelcome(message->body)
                               : std::nullopt;
            if (!decoded) break;
            *welcome = *decoded;
            return true;
        }
        // The deadline is fixed, so a Welcome arriving in pieces does not extend it. The check for
        // zero or less also keeps a negative time-out from poll, which would wait forever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd pfd{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pfd, 1, int(left.count())) <= 0 || !Receive()) break;
    }
    if (why) *why = "the bus did not welcome the device";
    Disconnect();
    return false;
}

void SocketDevice::Disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SocketDevice::Serve(std::chrono::milliseconds wait) {
    if (fd_ < 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, int(wait.count()));
    // A signal is no loss of the connection: ready stays -1, reading is skipped and the input is
    // still forwarded.
    if (ready < 0 && errno != EINTR) return false;
    // poll also reports a hang-up here, and Receive then sees the end of the stream.
    if (ready > 0 && !Receive()) {
        Disconnect();
        return false;
    }
    while (auto message = reader_.Next()) {
        if (!Answer(*message)) return false;
    }
    return ForwardInput();
}

bool SocketDevice::Send(hid::WireType type, const std::vector<uint8_t>& body) {
    const auto bytes = hid::EncodeWireMessage(type, body);
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // A stream socket may take part of a message: if 64 of 70 bytes go, the next round sends 6
        // from offset 64. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Disconnect();
            return false;
        }
        sent += size_t(n);
    }
    return fd_ >= 0;
}

// What has arrived; false when the bus has gone or broke the framing.
bool SocketDevice::Receive() {
    uint8_t buffer[4096];
    ssize_t got;
    do {
        // The socket itself is blocking; the flag keeps a false wake-up from stalling the thread,
        // and such a wake-up counts as success with nothing read.
        got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;
    reader_.Feed(std::span(buffer, size_t(got)));
    return !reader_.broken();
}

// Carries out one request of the far bus on the local device.
bool SocketDevice::Answer(const hid::WireMessage& message) {
    const auto request = hid::DecodeRequest(message.type, message.body);
    if (!request) return true;  // not a request: skipped, as the protocol wants
    hid::WireReply reply;
    reply.seq = request->seq;
    hid::IoResult result;
    switch (request->type) {
        case hid::WireType::Output:
            result = bus_.Write(handle_, request->report, 1000ms);
            break;
        case hid::WireType::SetOutputReport:
            result = bus_.SetOutputReport(handle_, request->report);
            break;
        case hid::WireType::SetFeature:
            result = bus_.SetFeature(handle_, request->report);
            break;
        case hid::WireType::GetFeature:
        case hid::WireType::GetInputReport: {
            // Byte 0 carries the report ID, so the buffer has at least one byte even when the
            // request asks for none.
            reply.data.assign(std::max<size_t>(request->maxLength, 1), 0);
            reply.data[0] = request->reportId;
            result = request->type == hid::WireType::GetFeature
                         ? bus_.GetFeature(handle_, reply.data)
                         : bus_.GetInputReport(handle_, reply.data);
            // Just the bytes obtained go back: with maxLength 64 and a count of 10, ten are sent;
            // after a failure, none.
            reply.data.resize(result.ok() ? result.count : 0);
            break;
        }
        default:
            result = hid::IoResult::Fail(hid::HidError::NotSupported);
            break;
    }
    reply.status = result.error;
    return Send(hid::WireType::Reply, hid::EncodeReply(reply));
}

// Sends on every input report the local device has queued by now.
bool SocketDevice::ForwardInput() {
    std::vector<uint8_t> report(std::max<size_t>(inputLength_, 1));
    for (;;) {
        const auto result = bus_.Read(handle_, report, 0ms);
        // A failed local read ends the round like an empty queue; the result depends on the socket
        // alone.
        if (!result.ok() || result.count == 0) return fd_ >= 0;
        if (!Send(hid::WireType::Input, {report.begin(), report.begin() + result.count})) {
            return false;
        }
    }
}

}  // namespace ohmwise::sim::device
