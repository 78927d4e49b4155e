#include "platform/hid/VirtualSocketServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <optional>

#include "platform/hid/SocketProtocol.h"

namespace ohmwise::platform::hid {
namespace {

bool SendAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes = bytes.subspan(size_t(sent));
    }
    return true;
}

// The bus side of one client: requests go out one at a time (the bus
// serialises the calls into a device) and wait for the reply with their
// sequence number.
class Channel {
public:
    explicit Channel(int fd) : fd_(fd) {}

    bool Send(WireType type, std::span<const uint8_t> body) {
        const auto message = EncodeWireMessage(type, body);
        std::lock_guard lock(sendMutex_);
        return SendAll(fd_, message);
    }

    WireReply Call(WireRequest request, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (closed_) return {0, HidError::Gone, {}};
        request.seq = nextSeq_++;
        waitingSeq_ = request.seq;
        reply_.reset();
        lock.unlock();
        if (!Send(request.type, EncodeRequest(request))) return {0, HidError::Gone, {}};
        lock.lock();
        arrived_.wait_for(lock, timeout, [&] { return closed_ || reply_.has_value(); });
        waitingSeq_ = 0;
        if (reply_) return std::move(*reply_);
        return {0, closed_ ? HidError::Gone : HidError::TimedOut, {}};
    }

    // A reply to a request that has timed out is dropped.
    void Deliver(WireReply reply) {
        std::lock_guard lock(mutex_);
        if (reply.seq == 0 || reply.seq != waitingSeq_) return;
        reply_ = std::move(reply);
        arrived_.notify_all();
    }

    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        arrived_.notify_all();
    }

private:
    const int fd_;
    std::mutex sendMutex_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    bool closed_ = false;
    uint32_t nextSeq_ = 1;
    uint32_t waitingSeq_ = 0;
    std::optional<WireReply> reply_;
};

class SocketBehaviour : public VirtualDeviceBehaviour {
public:
    SocketBehaviour(std::shared_ptr<Channel> channel, std::chrono::milliseconds timeout)
        : channel_(std::move(channel)), timeout_(timeout) {}

    IoResult Output(std::span<const uint8_t> report) override {
        return Send(WireType::Output, report);
    }
    IoResult SetOutputReport(std::span<const uint8_t> report) override {
        return Send(WireType::SetOutputReport, report);
    }
    IoResult SetFeature(std::span<const uint8_t> report) override {
        return Send(WireType::SetFeature, report);
    }
    IoResult GetFeature(std::span<uint8_t> report) override {
        return Get(WireType::GetFeature, report);
    }
    IoResult GetInputReport(std::span<uint8_t> report) override {
        return Get(WireType::GetInputReport, report);
    }

private:
    IoResult Send(WireType type, std::span<const uint8_t> report) {
        WireRequest request;
        request.type = type;
        request.report.assign(report.begin(), report.end());
        const WireReply reply = channel_->Call(std::move(request), timeout_);
        if (reply.status != HidError::None) return IoResult::Fail(reply.status);
        return IoResult::Done(report.size());
    }

    IoResult Get(WireType type, std::span<uint8_t> report) {
        WireRequest request;
        request.type = type;
        request.reportId = report[0];
        request.maxLength = uint16_t(std::min<size_t>(report.size(), 0xFFFF));
        const WireReply reply = channel_->Call(std::move(request), timeout_);
        if (reply.status != HidError::None) return IoResult::Fail(reply.status);
        const size_t count = std::min(reply.data.size(), report.size());
        std::copy_n(reply.data.begin(), count, report.begin());
        return IoResult::Done(count);
    }

    const std::shared_ptr<Channel> channel_;
    const std::chrono::milliseconds timeout_;
};

}  // namespace

class VirtualSocketServer::Connection {
public:
    Connection(int fd, int stopFd, std::shared_ptr<VirtualHidBus> bus,
               std::chrono::milliseconds timeout)
        : fd_(fd),
          stopFd_(stopFd),
          bus_(std::move(bus)),
          timeout_(timeout),
          channel_(std::make_shared<Channel>(fd)),
          thread_([this] { Run(); }) {}

    ~Connection() {
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }

    bool finished() const { return finished_.load(); }
    bool plugged() const { return plugged_.load(); }

private:
    void Run() {
        WireReader reader;
        uint8_t buffer[4096];
        bool open = true;
        while (open) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) break;
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            reader.Feed(std::span(buffer, size_t(got)));
            while (open) {
                auto message = reader.Next();
                if (!message) break;
                open = Handle(*message);
            }
            if (reader.broken()) break;
        }
        channel_->Close();
        ::shutdown(fd_, SHUT_RDWR);  // the client hears at once, not at the next accept
        if (device_) device_->Unplug();
        plugged_ = false;
        finished_ = true;
    }

    // False ends the connection.
    bool Handle(const WireMessage& message) {
        switch (message.type) {
            case WireType::Hello:
                return device_ ? false : PlugIn(message.body);
            case WireType::Input:
                return device_ && device_->QueueInput(message.body);
            case WireType::Reply:
                if (auto reply = DecodeReply(message.body)) channel_->Deliver(std::move(*reply));
                return true;
            default:
                return true;  // unknown messages are skipped
        }
    }

    bool PlugIn(std::span<const uint8_t> body) {
        auto spec = DecodeHello(body);
        if (!spec) {
            channel_->Send(WireType::Welcome, EncodeWelcome({HidError::InvalidArgument, ""}));
            return false;
        }
        device_ = bus_->Plug(*spec, std::make_shared<SocketBehaviour>(channel_, timeout_));
        if (!device_) {
            channel_->Send(WireType::Welcome, EncodeWelcome({HidError::Busy, spec->path}));
            return false;
        }
        plugged_ = true;
        return channel_->Send(WireType::Welcome, EncodeWelcome({HidError::None, device_->Path()}));
    }

    const int fd_;
    const int stopFd_;
    const std::shared_ptr<VirtualHidBus> bus_;
    const std::chrono::milliseconds timeout_;
    const std::shared_ptr<Channel> channel_;
    std::shared_ptr<VirtualDevice> device_;  // used by the connection thread only
    std::atomic<bool> plugged_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

std::unique_ptr<VirtualSocketServer> VirtualSocketServer::Listen(std::shared_ptr<VirtualHidBus> bus,
                                                                 const std::string& socketPath,
                                                                 std::string* error) {
    return Listen(std::move(bus), socketPath, Options{}, error);
}

std::unique_ptr<VirtualSocketServer> VirtualSocketServer::Listen(std::shared_ptr<VirtualHidBus> bus,
                                                                 const std::string& socketPath,
                                                                 Options options,
                                                                 std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<VirtualSocketServer> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!bus) return fail("no bus");
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        return fail("socket path empty or too long: " + socketPath);
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    struct stat existing {};
    if (::lstat(socketPath.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return fail(socketPath + " exists and is not a socket");
        ::unlink(socketPath.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(fd, 8) < 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        return fail("cannot listen on " + socketPath + ": " + why);
    }
    const int stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        ::close(fd);
        ::unlink(socketPath.c_str());
        return fail("eventfd failed");
    }
    return std::unique_ptr<VirtualSocketServer>(
        new VirtualSocketServer(std::move(bus), socketPath, options, fd, stopFd));
}

VirtualSocketServer::VirtualSocketServer(std::shared_ptr<VirtualHidBus> bus, std::string socketPath,
                                         Options options, int listenFd, int stopFd)
    : bus_(std::move(bus)),
      socketPath_(std::move(socketPath)),
      options_(options),
      listenFd_(listenFd),
      stopFd_(stopFd),
      acceptThread_([this] { AcceptLoop(); }) {}

VirtualSocketServer::~VirtualSocketServer() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    acceptThread_.join();
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    connections.clear();  // joins each connection's thread, which unplugs its device
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
    ::close(stopFd_);
}

void VirtualSocketServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // A client that stops reading must not hold a bus call forever.
        const timeval sendLimit{long(options_.requestTimeout.count() / 1000),
                                long(options_.requestTimeout.count() % 1000) * 1000};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        ReapFinished();
        // Listed before its thread can answer the client, so a client that
        // has been welcomed is always counted.
        std::lock_guard lock(mutex_);
        connections_.push_back(
            std::make_shared<Connection>(client, stopFd_, bus_, options_.requestTimeout));
    }
}

void VirtualSocketServer::ReapFinished() {
    std::vector<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        auto split = std::stable_partition(connections_.begin(), connections_.end(),
                                           [](const auto& c) { return !c->finished(); });
        finished.assign(split, connections_.end());
        connections_.erase(split, connections_.end());
    }
    // Joined outside the lock.
}

size_t VirtualSocketServer::DeviceCount() const {
    std::lock_guard lock(mutex_);
    return size_t(std::count_if(connections_.begin(), connections_.end(),
                                [](const auto& c) { return c->plugged(); }));
}

}  // namespace ohmwise::platform::hid
