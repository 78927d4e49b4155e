#include "platform/hid/SocketClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace ohmwise::platform::hid {
namespace {

using namespace std::chrono_literals;

// Between two Hellos that the bus found busy.
constexpr auto kBusyRetry = 10ms;

std::nullopt_t Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
}

// The status number, and the bus's reason when it gave one.
std::string Refusal(const WireWelcome& welcome) {
    std::string text =
        "the bus refused the device (status " + std::to_string(StatusByte(welcome.status)) + ")";
    if (!welcome.message.empty()) text += ": " + welcome.message;
    return text;
}

uint16_t InputLength(HidBus& bus, int handle) {
    DeviceInfo info;
    if (bus.GetInfo(handle, &info) != HidError::None) return 0;
    return info.inputReportLength;
}

}  // namespace

SocketClient::SocketClient(HidBus& bus, int handle, VirtualDeviceSpec spec, Options options)
    : bus_(bus),
      handle_(handle),
      spec_(std::move(spec)),
      options_(options),
      inputReport_(std::max<size_t>(InputLength(bus, handle), 1)) {}

SocketClient::~SocketClient() {
    Close();
}

std::optional<std::string> SocketClient::Connect(const std::string& socketPath, std::string* why) {
    const auto end = std::chrono::steady_clock::now() + options_.busyPatience;
    for (;;) {
        const auto welcome = ConnectOnce(socketPath, why);
        if (!welcome) return std::nullopt;
        if (welcome->status == HidError::None) return welcome->path;
        Close();
        if (welcome->status != HidError::Busy || std::chrono::steady_clock::now() > end) {
            return Fail(why, Refusal(*welcome));
        }
        std::this_thread::sleep_for(kBusyRetry);
    }
}

std::optional<WireWelcome> SocketClient::ConnectOnce(const std::string& socketPath,
                                                     std::string* why) {
    sockaddr_un address{};
    if (socketPath.size() >= sizeof address.sun_path) return Fail(why, "socket path too long");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const std::string reason = std::strerror(errno);
        Close();
        return Fail(why, "cannot connect to " + socketPath + ": " + reason);
    }
    alive_ = true;
    reader_ = {};
    if (!Send(WireType::Hello, EncodeHello(spec_))) {
        Close();
        return Fail(why, "the bus hung up before Hello");
    }
    if (auto welcome = AwaitWelcome()) return welcome;
    Close();
    return Fail(why, "the bus did not welcome the device");
}

// The Welcome, within the time the options give it. Nothing but the Welcome
// can come before it; what comes right after it stays in the reader for the
// requests.
std::optional<WireWelcome> SocketClient::AwaitWelcome() {
    const auto end = std::chrono::steady_clock::now() + options_.welcomeTimeout;
    for (;;) {
        if (auto message = reader_.Next()) {
            if (message->type != WireType::Welcome) return std::nullopt;
            return DecodeWelcome(message->body);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Receive(left)) return std::nullopt;
    }
}

bool SocketClient::AnswerRequests(std::chrono::milliseconds wait) {
    // What came with the Welcome or the last time is answered first.
    if (!AnswerArrived()) return false;
    if (!Receive(wait)) {
        HangUp();
        return false;
    }
    return AnswerArrived();
}

bool SocketClient::ForwardInput(std::chrono::milliseconds wait) {
    for (; alive_; wait = 0ms) {
        const IoResult read = bus_.Read(handle_, inputReport_, wait);
        if (read.error == HidError::Gone || read.error == HidError::InvalidHandle) {
            // Unplugged on this side: unplugged on the far bus too.
            HangUp();
            return false;
        }
        if (!read.ok() || read.count == 0) return true;
        if (!Send(WireType::Input, std::span(inputReport_).first(read.count))) return false;
    }
    return false;
}

bool SocketClient::Serve(std::chrono::milliseconds wait) {
    return AnswerRequests(wait) && ForwardInput(0ms);
}

void SocketClient::HangUp() {
    alive_ = false;
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void SocketClient::Close() {
    alive_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The whole message or nothing: a failed send hangs up.
bool SocketClient::Send(WireType type, std::span<const uint8_t> body) {
    const std::vector<uint8_t> message = EncodeWireMessage(type, body);
    std::lock_guard lock(sendMutex_);
    for (size_t sent = 0; sent < message.size();) {
        const ssize_t n = ::send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            HangUp();
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

// Waits up to `wait` and takes what has arrived into the reader; false when
// the bus has gone or broke the framing.
bool SocketClient::Receive(std::chrono::milliseconds wait) {
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, int(wait.count()));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    uint8_t buffer[4096];
    ssize_t got;
    do {
        got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;
    reader_.Feed(std::span(buffer, size_t(got)));
    return !reader_.broken();
}

bool SocketClient::AnswerArrived() {
    while (auto message = reader_.Next()) {
        const auto request = DecodeRequest(message->type, message->body);
        if (!request) continue;  // not a request: skipped, as the protocol wants
        if (!Send(WireType::Reply, EncodeReply(Carry(*request)))) return false;
    }
    return alive_;
}

// Carries out one request of the far bus on the local device.
WireReply SocketClient::Carry(const WireRequest& request) {
    WireReply reply{request.seq, HidError::NotSupported, {}};
    auto get = [&](auto call) {
        std::vector<uint8_t> report(std::max<size_t>(request.maxLength, 1), 0);
        report[0] = request.reportId;
        const IoResult result = call(std::span<uint8_t>(report));
        reply.status = result.error;
        if (result.ok()) {
            report.resize(std::min(result.count, report.size()));
            reply.data = std::move(report);
        }
    };
    switch (request.type) {
        case WireType::Output:
            reply.status = bus_.Write(handle_, request.report, options_.writeTimeout).error;
            break;
        case WireType::SetOutputReport:
            reply.status = bus_.SetOutputReport(handle_, request.report).error;
            break;
        case WireType::SetFeature:
            reply.status = bus_.SetFeature(handle_, request.report).error;
            break;
        case WireType::GetFeature:
            get([&](std::span<uint8_t> report) { return bus_.GetFeature(handle_, report); });
            break;
        case WireType::GetInputReport:
            get([&](std::span<uint8_t> report) { return bus_.GetInputReport(handle_, report); });
            break;
        default:
            break;
    }
    return reply;
}

}  // namespace ohmwise::platform::hid
