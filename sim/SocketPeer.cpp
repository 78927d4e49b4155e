/*
 * Lends one device of a local virtual bus to another bus over a Unix stream socket. Connect opens
 * the device, announces it with Hello and waits for Welcome; after that one thread turns incoming
 * requests into bus calls and Replies, while a second forwards input reports. The two threads
 * share one Link, where a mutex keeps their messages whole on the socket and the `alive` flag ends
 * both loops. Whichever side stops first calls HangUp, but the descriptor and the device handle
 * stay open until Disconnect has joined both threads.
 */
#include "sim/SocketPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/hid/SocketProtocol.h"

namespace ohmwise::sim {

namespace hid = platform::hid;
using Bytes = std::vector<uint8_t>;

namespace {

// The wait ForwardInput asks of a single Read. Shutting the socket down does not wake that Read,
// so this value sets how soon the thread looks at `alive` again and how long Disconnect may wait
// to join it.
constexpr auto kInputPoll = std::chrono::milliseconds(20);

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

// What the two threads of one connection share. The socket is closed only
// after both have ended.
struct SocketPeer::Link {
    std::shared_ptr<hid::VirtualHidBus> bus;
    int handle = -1;
    int fd = -1;
    size_t inputLength = 0;
    std::chrono::milliseconds writeTimeout{};
    hid::WireReader reader;  // may hold bytes that came right after the Welcome
    std::mutex sendMutex;
    std::atomic<bool> alive{true};

    // Holds the lock until the whole message is out: send may take just part of it, and a Reply
    // must not land in the middle of an Input from the other thread. MSG_NOSIGNAL turns a closed
    // peer into a false result instead of a SIGPIPE that would end the process.
    bool Send(hid::WireType type, std::span<const uint8_t> body) {
        const Bytes message = hid::EncodeWireMessage(type, body);
        std::lock_guard lock(sendMutex);
        size_t sent = 0;
        while (sent < message.size()) {
            const ssize_t n =
                ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    // The next message; null when the other side hung up or broke the stream.
    std::optional<hid::WireMessage> Receive(int timeoutMs = -1) {
        for (;;) {
            // Asks the reader before polling, because one recv can bring several messages; polling
            // first could wait for bytes that are already here.
            if (auto message = reader.Next()) return message;
            if (reader.broken()) return std::nullopt;
            pollfd pfd{fd, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, timeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            // Zero means that the time-out ran out, which gives null just like a hang-up. With the
            // default of -1 poll waits without limit.
            if (ready <= 0) return std::nullopt;
            uint8_t buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return std::nullopt;
            reader.Feed(std::span(buffer, size_t(got)));
        }
    }

    // Hangs up, so that the remote bus unplugs the device and both threads end.
    void HangUp() {
        // The shutdown wakes a thread blocked in poll or recv, which clearing the flag alone would
        // not do. The descriptor stays open, so its number cannot be reused while the other thread
        // still works with it. Calling this more than once does no harm.
        alive = false;
        ::shutdown(fd, SHUT_RDWR);
    }

    hid::WireReply Answer(const hid::WireRequest& request);
};

hid::WireReply SocketPeer::Link::Answer(const hid::WireRequest& request) {
    // Carries the request's sequence number back and starts as NotSupported, which is what a type
    // without a case below is answered with.
    hid::WireReply reply{request.seq, hid::HidError::NotSupported, {}};
    auto get = [&](auto call) {
        // At least one byte, since the report ID is written to it even when the request asks for a
        // length of 0.
        Bytes report(std::max<size_t>(request.maxLength, 1), 0);
        report[0] = request.reportId;
        const hid::IoResult result = call(std::span<uint8_t>(report));
        reply.status = result.error;
        if (result.ok()) {
            // Limits the count to the buffer, so the resize can shrink the report but not grow it:
            // with a maximum of 64 and a count of 9, nine bytes go back. On failure the reply
            // carries the status and no data.
            report.resize(std::min(result.count, report.size()));
            reply.data = std::move(report);
        }
    };
    switch (request.type) {
        case hid::WireType::Output:
            reply.status = bus->Write(handle, request.report, writeTimeout).error;
            break;
        case hid::WireType::SetOutputReport:
            reply.status = bus->SetOutputReport(handle, request.report).error;
            break;
        case hid::WireType::SetFeature:
            reply.status = bus->SetFeature(handle, request.report).error;
            break;
        case hid::WireType::GetFeature:
            get([&](std::span<uint8_t> report) { return bus->GetFeature(handle, report); });
            break;
        case hid::WireType::GetInputReport:
            get([&](std::span<uint8_t> report) { return bus->GetInputReport(handle, report); });
            break;
        default:
            break;
    }
    return reply;
}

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
    // A link that the remote side hung up still counts here, because Disconnect is what resets
    // link_; call it before connecting again.
    if (link_) {
        SetError(error, "connected already");
        return std::nullopt;
    }
    const auto spec = SpecOfDevice();
    if (!spec) {
        SetError(error, "no device " + devicePath_ + " on the peer's bus");
        return std::nullopt;
    }
    sockaddr_un address{};
    // The path needs room for its terminating zero, which the memcpy below copies too. With the
    // 108 bytes Linux gives sun_path, 107 characters still fit.
    if (socketPath.size() >= sizeof address.sun_path) {
        SetError(error, "socket path too long");
        return std::nullopt;
    }
    auto link = std::make_shared<Link>();
    link->bus = localBus_;
    link->writeTimeout = options_.writeTimeout;
    hid::DeviceInfo info;
    link->handle = localBus_->Open(devicePath_);
    if (link->handle < 0 || localBus_->GetInfo(link->handle, &info) != hid::HidError::None) {
        if (link->handle >= 0) localBus_->Close(link->handle);
        SetError(error, "cannot open " + devicePath_ + " on the peer's bus");
        return std::nullopt;
    }
    link->inputLength = std::max<size_t>(info.inputReportLength, 1);
    // Link has no destructor that releases anything, so a failure from here on must close both the
    // socket and the device handle. Callers build the text from errno before the close here can
    // change it.
    auto fail = [&](std::string text) -> std::optional<std::string> {
        if (link->fd >= 0) ::close(link->fd);
        localBus_->Close(link->handle);
        SetError(error, std::move(text));
        return std::nullopt;
    };

    link->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (link->fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::connect(link->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("connect " + socketPath + ": " + std::strerror(errno));
    }
    if (!link->Send(hid::WireType::Hello, hid::EncodeHello(*spec))) {
        return fail("the bus hung up before Hello");
    }
    // Runs before the threads start, so nobody else uses the reader; ServeRequests later carries
    // on with the same one.
    const auto message = link->Receive(int(options_.welcomeTimeout.count()));
    if (!message || message->type != hid::WireType::Welcome) return fail("no Welcome from the bus");
    const auto welcome = hid::DecodeWelcome(message->body);
    if (!welcome) return fail("unreadable Welcome");
    if (welcome->status != hid::HidError::None) {
        return fail("the bus refused the device: " + std::string(hid::ErrorText(welcome->status)));
    }

    link_ = link;
    requests_ = std::thread([link] { ServeRequests(link); });
    input_ = std::thread([link] { ForwardInput(link); });
    return welcome->path;
}

void SocketPeer::ServeRequests(const std::shared_ptr<Link>& link) {
    while (link->alive) {
        const auto message = link->Receive();
        if (!message) break;
        const auto request = hid::DecodeRequest(message->type, message->body);
        if (!request) continue;  // unknown types are skipped
        if (!link->Send(hid::WireType::Reply, hid::EncodeReply(link->Answer(*request)))) break;
    }
    link->HangUp();
}

void SocketPeer::ForwardInput(const std::shared_ptr<Link>& link) {
    Bytes report(link->inputLength);
    while (link->alive) {
        const hid::IoResult read = link->bus->Read(link->handle, report, kInputPoll);
        // These two errors end the loop and must be tested before the line below, which treats
        // other failures and time-outs as a reason to read again.
        if (read.error == hid::HidError::Gone || read.error == hid::HidError::InvalidHandle) break;
        if (!read.ok() || read.count == 0) continue;
        if (!link->Send(hid::WireType::Input, std::span(report).first(read.count))) break;
    }
    // Unplugged on the peer's side: unplugged on the remote bus too.
    link->HangUp();
}

void SocketPeer::Disconnect() {
    if (!link_) return;
    link_->HangUp();
    // A thread that ended by itself still has to be joined. Closing comes after both joins, as
    // either thread may be using the descriptor or the handle until then.
    requests_.join();
    input_.join();
    ::close(link_->fd);
    localBus_->Close(link_->handle);
    link_.reset();
}

bool SocketPeer::Connected() const {
    return link_ && link_->alive;
}

}  // namespace ohmwise::sim
