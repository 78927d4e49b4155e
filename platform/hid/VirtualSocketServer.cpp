#include "platform/hid/VirtualSocketServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>

#include "platform/hid/SocketProtocol.h"

namespace ohmwise::platform::hid {
namespace {

// send may take part of the bytes, so the rest is sent again. MSG_NOSIGNAL turns a vanished client
// into an error instead of a SIGPIPE that would end the process. Hitting the socket's send
// time-out returns false as well.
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
        return !sendClosed_ && SendAll(fd_, message);
    }

    // Runs `first` with every other send held back, then sends the body it
    // returns. A device is visible on the bus as soon as it is plugged, and
    // a caller may write to it at once: its Welcome must still be the first
    // message the client reads.
    template <typename F>
    bool SendFirst(WireType type, F&& first) {
        std::lock_guard lock(sendMutex_);
        const std::vector<uint8_t> body = first();
        return !sendClosed_ && SendAll(fd_, EncodeWireMessage(type, body));
    }

    // Sleeps until Deliver brings the matching reply, Close is called or the time-out passes.
    // mutex_ is released for the send, so a slow client does not hold up Deliver. Callers must
    // take turns, because there is one waitingSeq_ and one reply_.
    WireReply Call(WireRequest request, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (closed_) return {0, HidError::Gone, {}};
        request.seq = nextSeq_++;
        // Set before the send: a reply can come back before this thread waits, and Deliver would
        // drop it if its number were not expected yet.
        waitingSeq_ = request.seq;
        reply_.reset();
        lock.unlock();
        if (!Send(request.type, EncodeRequest(request))) return {0, HidError::Gone, {}};
        lock.lock();
        arrived_.wait_for(lock, timeout, [&] { return closed_ || reply_.has_value(); });
        // From here a late reply matches nothing. If request 5 times out, this becomes 0; when
        // request 6 is waiting and reply 5 turns up, 5 differs from 6 and is dropped.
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

    // Once this returns no send is under way or can start, so the owner may
    // close the descriptor. Shut the socket down first: that ends a send
    // blocked on a client that does not read.
    void Close() {
        {
            std::lock_guard lock(sendMutex_);
            sendClosed_ = true;
        }
        std::lock_guard lock(mutex_);
        closed_ = true;
        arrived_.notify_all();
    }

private:
    // Not owned: the loop closes it. Behaviours may keep the channel longer than that, so
    // sendClosed_ stops writes to a number the system may have reused.
    const int fd_;
    std::mutex sendMutex_;
    bool sendClosed_ = false;  // guarded by sendMutex_
    std::mutex mutex_;
    std::condition_variable arrived_;
    bool closed_ = false;
    uint32_t nextSeq_ = 1;
    uint32_t waitingSeq_ = 0;
    std::optional<WireReply> reply_;
};

// Turns a report call into one request to the client, and blocks the calling thread until the
// reply or the time-out.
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
        // Needs a non-empty buffer, which VirtualHidBus checks before it calls. Byte 0 names the
        // wanted report.
        request.reportId = report[0];
        // The field has 16 bits: a buffer of 70,000 bytes asks for 65,535 rather than wrapping to
        // 4,464.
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

using Clock = std::chrono::steady_clock;

// One client connection, owned by the server's loop.
struct Client {
    Client(int socket, Clock::time_point deadline)
        : fd(socket), channel(std::make_shared<Channel>(socket)), helloDeadline(deadline) {}

    // Closed by Loop::Drop, not by a destructor, so a client must pass through Drop before it is
    // erased.
    const int fd;
    WireReader reader;
    const std::shared_ptr<Channel> channel;
    std::shared_ptr<VirtualDevice> device;  // set by the Hello
    const Clock::time_point helloDeadline;
};

bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Milliseconds until `when`, rounded up so a wake-up is never early.
int MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
    // A time already reached gives 0. 1.2 ms becomes 2; rounded down, the loop would wake too soon
    // and spin. Waits above 60,000 ms are cut to that, and the loop works out the rest on its next
    // turn.
    if (when <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return int(std::min<int64_t>(wait, 60'000));
}

// What is at `path`: nothing (or a socket nobody answers on, which is
// removed), or the reason it must be left alone.
std::optional<std::string> ClearStaleSocket(const std::string& path, const sockaddr_un& address) {
    struct stat existing {};
    // lstat does not follow links, so a symbolic link counts as not a socket. On failure the path
    // is treated as free, and bind has the last word.
    if (::lstat(path.c_str(), &existing) != 0) return std::nullopt;
    if (!S_ISSOCK(existing.st_mode)) return path + " exists and is not a socket";
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return std::string("socket: ") + std::strerror(errno);
    const int answered =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int why = errno;
    ::close(probe);
    if (answered == 0) return "another process is serving virtual devices on " + path;
    // Removed by someone else since the lstat. Of the errors, just a refused connection shows that
    // nobody listens, so others leave the file in place.
    if (why == ENOENT) return std::nullopt;
    if (why != ECONNREFUSED) return "cannot check the socket " + path + ": " + std::strerror(why);
    ::unlink(path.c_str());
    return std::nullopt;
}

// Reads errno, so it has to run straight after the failed call, before any close or unlink.
std::string PlainError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

class VirtualSocketServer::Loop {
public:
    // The two counters belong to the server and are held by reference, so the loop must be
    // destroyed before them.
    Loop(std::shared_ptr<VirtualHidBus> bus, Options options, int listenFd, int stopFd,
         std::atomic<size_t>& devices, std::atomic<size_t>& connections)
        : bus_(std::move(bus)),
          options_(std::move(options)),
          listenFd_(listenFd),
          stopFd_(stopFd),
          devices_(devices),
          connections_(connections) {}

    ~Loop() { DropAll(); }

    void Run() {
        std::vector<pollfd> fds;
        for (;;) {
            const auto now = Clock::now();
            DropLateClients(now);
            const bool accepting = now >= acceptPausedUntil_;
            fds.clear();
            // Fixed layout: 0 is the stop event, 1 the listener, and 2 + i is clients_[i]. Late
            // clients are dropped before this, and the list must not change until
            // ServeReadyClients has run.
            fds.push_back({stopFd_, POLLIN, 0});
            fds.push_back({accepting ? listenFd_ : -1, POLLIN, 0});  // poll skips fd -1
            for (const auto& client : clients_) fds.push_back({client->fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), PollTimeout(now, accepting)) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents) break;
            // Clients first: a connection that ended gives its descriptor
            // back before the next accept needs one.
            ServeReadyClients(std::span(fds).subspan(2));
            if (fds[1].revents) AcceptWaiting();
        }
        DropAll();
    }

private:
    // Bounds one wake-up's work per client and listener, so a busy client
    // cannot keep the others waiting.
    static constexpr size_t kAcceptsPerWakeUp = 16;

    // The nearest of the accept pause's end and the Hello deadlines of clients without a device,
    // or -1 to sleep until something happens. A pause ending in 500 ms and a deadline in 200 ms
    // give 200.
    int PollTimeout(Clock::time_point now, bool accepting) const {
        std::optional<Clock::time_point> next;
        if (!accepting) next = acceptPausedUntil_;
        for (const auto& client : clients_) {
            if (!client->device && (!next || client->helloDeadline < *next)) {
                next = client->helloDeadline;
            }
        }
        return next ? MillisecondsUntil(*next, now) : -1;
    }

    void ServeReadyClients(std::span<const pollfd> ready) {
        // New clients are only appended after this, so indices still match.
        std::vector<std::unique_ptr<Client>> kept;
        kept.reserve(clients_.size());
        for (size_t i = 0; i < clients_.size(); ++i) {
            if (ready[i].revents == 0 || Serve(*clients_[i])) {
                kept.push_back(std::move(clients_[i]));
            } else {
                Drop(*clients_[i]);
            }
        }
        clients_.swap(kept);
    }

    void DropLateClients(Clock::time_point now) {
        // A deadline equal to now already counts as late, in step with MillisecondsUntil giving 0.
        // erase_if tests each client once, so Drop runs once for it.
        std::erase_if(clients_, [&](const auto& client) {
            if (client->device || client->helloDeadline > now) return false;
            Drop(*client);
            return true;
        });
    }

    void DropAll() {
        for (const auto& client : clients_) Drop(*client);
        clients_.clear();
    }

    void AcceptWaiting() {
        // The listener is non-blocking, so an empty queue ends this early with EAGAIN. Connections
        // beyond 16 stay queued and the next poll reports them.
        for (size_t n = 0; n < kAcceptsPerWakeUp; ++n) {
            // Accepted sockets are blocking on Linux whatever the listener's mode; sends rely on
            // that, and Serve passes MSG_DONTWAIT for its reads.
            const int socket = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) {
                // Out of descriptors the connection stays queued and poll
                // would report it at once: wait instead of spinning.
                if (OutOfDescriptors(errno))
                    acceptPausedUntil_ = Clock::now() + options_.acceptBackoff;
                return;
            }
            Admit(socket);
        }
    }

    // Clients that have not said Hello are limited by count here and by time in DropLateClients.
    // The send limit is split into seconds and microseconds: 2,500 ms gives 2 and 500,000.
    void Admit(int socket) {
        const auto pending = size_t(std::count_if(clients_.begin(), clients_.end(),
                                                  [](const auto& c) { return !c->device; }));
        if (pending >= options_.maxPending) {
            ::close(socket);  // the client hears the end at once
            return;
        }
        // A client that stops reading must not hold a bus call forever.
        const timeval sendLimit{long(options_.requestTimeout.count() / 1000),
                                long(options_.requestTimeout.count() % 1000) * 1000};
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        clients_.push_back(std::make_unique<Client>(socket, Clock::now() + options_.helloTimeout));
        ++connections_;
    }

    // False ends the connection.
    bool Serve(Client& client) {
        uint8_t buffer[4096];
        // One read of up to 4,096 bytes per wake-up keeps the turns short; poll reports again what
        // is left.
        const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        if (got == 0) return false;
        client.reader.Feed(std::span(buffer, size_t(got)));
        while (auto message = client.reader.Next()) {
            if (!Handle(client, *message)) return false;
        }
        return !client.reader.broken();
    }

    bool Handle(Client& client, const WireMessage& message) {
        switch (message.type) {
            case WireType::Hello:
                return client.device ? false : PlugIn(client, message.body);
            case WireType::Input:
                // Input before the Hello, an empty report or a device already unplugged ends the
                // connection.
                return client.device && client.device->QueueInput(message.body);
            case WireType::Reply:
                if (auto reply = DecodeReply(message.body))
                    client.channel->Deliver(std::move(*reply));
                return true;
            default:
                return true;  // unknown messages are skipped
        }
    }

    bool PlugIn(Client& client, std::span<const uint8_t> body) {
        auto spec = DecodeHello(body);
        if (!spec) {
            Refuse(client, {HidError::InvalidArgument, "", "unreadable Hello or another version"});
            return false;
        }
        if (devices_.load() >= options_.maxDevices) {
            Refuse(client,
                   {HidError::Busy, "",
                    "the bus serves at most " + std::to_string(options_.maxDevices) + " devices"});
            return false;
        }
        // A device process stands for a cable that other programs may have
        // plugged into buses of their own.
        spec->external = true;
        bool refused = false;
        const bool sent = client.channel->SendFirst(WireType::Welcome, [&] {
            client.device = bus_->Plug(
                *spec, std::make_shared<SocketBehaviour>(client.channel, options_.requestTimeout));
            if (!client.device) {
                refused = true;
                return EncodeWelcome(
                    {HidError::Busy, spec->path, "a device with this path is plugged in"});
            }
            // Counted before the client hears it is plugged in.
            ++devices_;
            return EncodeWelcome({HidError::None, client.device->Path(), ""});
        });
        return sent && !refused;
    }

    static void Refuse(Client& client, const WireWelcome& welcome) {
        client.channel->Send(WireType::Welcome, EncodeWelcome(welcome));
    }

    // The order matters: shutdown frees a blocked send, so that Close can take the send mutex;
    // Close wakes a waiting Call with Gone; and the descriptor is closed last, when no sender can
    // use its number any more.
    void Drop(Client& client) {
        ::shutdown(client.fd, SHUT_RDWR);  // ends a send blocked in a bus call
        client.channel->Close();
        if (client.device) {
            client.device->Unplug();
            --devices_;
        }
        ::close(client.fd);
        --connections_;
    }

    const std::shared_ptr<VirtualHidBus> bus_;
    const Options options_;
    const int listenFd_;
    const int stopFd_;
    std::atomic<size_t>& devices_;
    std::atomic<size_t>& connections_;
    std::vector<std::unique_ptr<Client>> clients_;
    Clock::time_point acceptPausedUntil_{};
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
    // The terminating zero must fit as well: with Linux's 108-byte sun_path, 107 characters is the
    // longest path.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        return fail("socket path empty or too long: " + socketPath);
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (auto refusal = ClearStaleSocket(socketPath, address)) return fail(*refusal);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(PlainError("socket"));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        // The text is made before close, which may change errno. The path is not unlinked here,
        // because this call did not create what is there.
        const std::string why = PlainError("cannot listen on " + socketPath);
        ::close(fd);
        return fail(why);
    }
    // Nobody can connect before listen(), so the mode is right before the
    // first client, whatever the umask was.
    if (::chmod(socketPath.c_str(), S_IRUSR | S_IWUSR) < 0 || ::listen(fd, SOMAXCONN) < 0) {
        const std::string why = PlainError("cannot listen on " + socketPath);
        ::close(fd);
        ::unlink(socketPath.c_str());
        return fail(why);
    }
    const int stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        const std::string why = PlainError("eventfd");
        ::close(fd);
        ::unlink(socketPath.c_str());
        return fail(why);
    }
    // From here the server owns both descriptors and the socket file, so a failure below just
    // returns and the destructor tidies up.
    std::unique_ptr<VirtualSocketServer> server(new VirtualSocketServer(socketPath, fd, stopFd));
    server->loop_ = std::make_unique<Loop>(std::move(bus), options, fd, stopFd, server->devices_,
                                           server->connections_);
    const ThreadStarter start =
        options.startThread ? options.startThread
                            : [](std::function<void()> run) { return std::thread(std::move(run)); };
    try {
        // The raw pointer stays valid because the destructor joins the thread before it resets
        // loop_.
        server->thread_ = start([loop = server->loop_.get()] { loop->Run(); });
    } catch (const std::system_error& failure) {
        return fail(std::string("cannot start the server's thread: ") + failure.what());
    }
    return server;
}

VirtualSocketServer::VirtualSocketServer(std::string socketPath, int listenFd, int stopFd)
    : socketPath_(std::move(socketPath)), listenFd_(listenFd), stopFd_(stopFd) {}

VirtualSocketServer::~VirtualSocketServer() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    // After a failed start there is no thread to join. Otherwise the join must come first, since
    // Run still uses the descriptors and the clients.
    if (thread_.joinable()) thread_.join();
    loop_.reset();  // disconnects what the thread left, unplugging the devices
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
    ::close(stopFd_);
}

}  // namespace ohmwise::platform::hid
