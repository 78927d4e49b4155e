// The socket server under crowds, floods, malformed streams, a shortage of
// descriptors or threads, and a socket path that is taken.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <system_error>
#include <thread>

#include "platform/hid/SocketProtocol.h"
#include "platform/hid/VirtualSocketServer.h"
#include "tests/platform/hid/SocketTestClient.h"
#include "tests/support/ProcessCounters.h"

namespace ohmwise::platform::hid {
namespace {

using namespace std::chrono_literals;
using namespace socket_test;
namespace fs = std::filesystem;

// Returns as soon as the condition holds and gives up after at least 10 s. It is meant for state
// that the server's thread changes in its own time, such as its counts.
template <typename Condition>
bool WaitUntil(Condition condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Writes the length as given, without regard to the size of `rest`, so a test can announce more or
// fewer bytes than it sends. The length goes lowest byte first: 70'001 is 0x11171 and becomes 71
// 11 01 00.
Bytes Frame(uint32_t length, const Bytes& rest) {
    Bytes bytes(4 + rest.size());
    for (size_t i = 0; i < 4; ++i) bytes[i] = uint8_t(length >> (8 * i));
    std::copy(rest.begin(), rest.end(), bytes.begin() + 4);
    return bytes;
}

// Changes byte 0 of an otherwise proper Hello body and wraps it in a correct frame, so the version
// is the only thing the server can object to.
Bytes HelloOfVersion(uint8_t version) {
    Bytes body = EncodeHello(MeterSpec());
    body[0] = version;
    return EncodeWireMessage(WireType::Hello, body);
}

// SetUp makes the folder and the bus but starts no server: each test calls Start with the limits
// it wants. The fixture shares bus_ with the server, so tests can see which devices were plugged
// in.
class SocketServerTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir();
        ASSERT_FALSE(dir_.empty());
        socketPath_ = dir_ + "/bus.sock";
        bus_ = std::make_shared<VirtualHidBus>();
    }
    // The server goes first, so its socket is not in use any more when the folder is deleted.
    void TearDown() override {
        server_.reset();
        fs::remove_all(dir_);
    }

    void Start(VirtualSocketServer::Options options = {}) {
        std::string error;
        server_ = VirtualSocketServer::Listen(bus_, socketPath_, std::move(options), &error);
        ASSERT_TRUE(server_) << error;
    }

    std::string dir_;
    std::string socketPath_;
    std::shared_ptr<VirtualHidBus> bus_;
    std::unique_ptr<VirtualSocketServer> server_;
};

// Streams the bus has always had to survive: each one either ends the
// connection, is refused with a status, or leaves it open, and never plugs
// anything in or disturbs the server.
enum class Outcome { Closed, Refused, StaysOpen };
// The name serves only as the trace in a failure message; `bytes` goes out exactly as it stands.
struct StreamCase {
    const char* name;
    Bytes bytes;
    Outcome outcome;
};

// The length counts the type byte and the body, so a length of 1 is a complete message with an
// empty body, and 0 has no room even for the type. The two frames with too large a length bring
// just two bytes after it, so the server has to close on the length alone instead of waiting for
// the rest.
std::vector<StreamCase> StreamCases() {
    return {
        {"LengthZero", Frame(0, {0x01}), Outcome::Closed},
        {"LengthJustOverTheLimit", Frame(70'001, {0x01, 0x01}), Outcome::Closed},
        {"LengthAllOnes", Frame(0xFFFF'FFFF, {0x03, 0x00}), Outcome::Closed},
        {"HelloVersion0", HelloOfVersion(0), Outcome::Refused},
        {"HelloVersion2", HelloOfVersion(2), Outcome::Refused},
        {"HelloVersion255", HelloOfVersion(255), Outcome::Refused},
        {"OneByteHello", Frame(1, {0x01}), Outcome::Refused},
        {"OneByteInput", Frame(1, {0x03}), Outcome::Closed},
        {"OneByteReply", Frame(1, {0x20}), Outcome::StaysOpen},
        {"OneByteUnknown", Frame(1, {0x7F}), Outcome::StaysOpen},
        {"InputBeforeHello", EncodeWireMessage(WireType::Input, Bytes{0x00, 1}), Outcome::Closed},
    };
}

TEST_F(SocketServerTest, MalformedStreamsAreHandledAndTheServerCarriesOn) {
    // The 20 s exceed the 10 s that ClosedByBus waits, so a close seen below comes from the bytes
    // sent and not from the Hello time-out.
    Start({.helloTimeout = 20s});
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        TestClient client(socketPath_);
        ASSERT_TRUE(client.connected());
        client.SendRaw(c.bytes);
        switch (c.outcome) {
            case Outcome::Closed:
                EXPECT_TRUE(client.ClosedByBus());
                break;
            case Outcome::Refused: {
                // A refusal has two steps: a Welcome that carries the reason, then the end of the
                // connection.
                const auto message = client.Receive();
                ASSERT_TRUE(message);
                ASSERT_EQ(message->type, WireType::Welcome);
                EXPECT_EQ(DecodeWelcome(message->body)->status, HidError::InvalidArgument);
                EXPECT_TRUE(client.ClosedByBus());
                break;
            }
            case Outcome::StaysOpen: {
                // Still listened to: a Hello afterwards plugs the device in.
                const auto welcome = client.Hello(MeterSpec());
                ASSERT_TRUE(welcome);
                EXPECT_EQ(welcome->status, HidError::None);
                // Exactly one, as the wait at the end of each round lets the earlier devices go
                // first.
                EXPECT_EQ(bus_->Enumerate().size(), 1u);
                client.Disconnect();
                break;
            }
        }
        // The client object still exists here, but its connection has ended: the bus closed it, or
        // Disconnect did. Waiting for zero keeps one case from leaking into the counts of the
        // next.
        EXPECT_TRUE(WaitUntil([&] { return server_->ConnectionCount() == 0; }));
        EXPECT_TRUE(bus_->Enumerate().empty());
    }
    // And a well-behaved device still gets in.
    TestClient client(socketPath_);
    const auto welcome = client.Hello(MeterSpec());
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->status, HidError::None);
}

TEST_F(SocketServerTest, BurstOfTenThousandInputsKeepsOrderAndTheDevice) {
    Start();
    TestClient client(socketPath_);
    const auto welcome = client.Hello(MeterSpec());
    ASSERT_TRUE(welcome);
    const int handle = bus_->Open(welcome->path);
    ASSERT_GE(handle, 0);

    // Below 65,536, so the two bytes that carry the number do not wrap and the order can be
    // checked. Report 300, for example, is sent as 2C 01 and read back as 0x2C | 0x01 << 8.
    constexpr uint32_t kBurst = 10'000;
    Bytes burst;
    for (uint32_t n = 0; n < kBurst; ++n) {
        const Bytes report{0x00, uint8_t(n), uint8_t(n >> 8)};
        const Bytes message = EncodeWireMessage(WireType::Input, report);
        burst.insert(burst.end(), message.begin(), message.end());
    }
    // Reads while the burst is on its way and stops after the first 500 ms without a report, so
    // `seen` is complete when get() returns.
    auto reader = std::async(std::launch::async, [&] {
        std::vector<uint32_t> seen;
        Bytes report(65);
        while (bus_->Read(handle, report, 500ms).ok()) seen.push_back(report[1] | report[2] << 8);
        return seen;
    });
    client.SendRaw(burst);
    const std::vector<uint32_t> seen = reader.get();

    // A handle keeps 64 unread reports and drops the rest, but what it
    // delivers comes in the order it was sent.
    ASSERT_GE(seen.size(), 64u);
    EXPECT_LE(seen.size(), kBurst);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Together with the sorted check this means strictly rising: gaps from dropped reports are
    // fine, a report delivered twice is not.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    // The device is still there and answers.
    auto write = std::async(std::launch::async, [&] {
        return bus_->Write(handle, Bytes{0x00, 0x01}, 2s).error;
    });
    // The write on the other thread waits for the device's reply, so this thread plays the device
    // and answers it.
    ASSERT_TRUE(client.Answer(HidError::None));
    EXPECT_EQ(write.get(), HidError::None);
    EXPECT_EQ(server_->DeviceCount(), 1u);
}

TEST_F(SocketServerTest, HundredClientsAtOnceGetSixtyFourDevicesAndAClearRefusal) {
    // All 100 connections are open before the first Hello is sent, so the time-out must be long
    // enough for the slowest of them.
    Start({.helloTimeout = 20s});
    constexpr size_t kClients = 100;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (size_t i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<TestClient>(socketPath_));
        ASSERT_TRUE(clients.back()->connected());
    }
    for (size_t i = 0; i < kClients; ++i) {
        // Each client asks for a path of its own; a Busy can then only come from the limit on
        // devices, not from a path already in use.
        clients[i]->Send(WireType::Hello, EncodeHello(SpecAt("crowd/" + std::to_string(i))));
    }
    size_t welcomed = 0;
    for (size_t i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        const auto message = clients[i]->Receive();
        ASSERT_TRUE(message);
        const auto welcome = DecodeWelcome(message->body);
        ASSERT_TRUE(welcome);
        // Which clients get in is left open here; what counts is that the total is 64 and that the
        // others learn why.
        if (welcome->status == HidError::None) {
            ++welcomed;
            continue;
        }
        EXPECT_EQ(welcome->status, HidError::Busy);
        EXPECT_NE(welcome->message.find("64"), std::string::npos) << welcome->message;
        EXPECT_TRUE(clients[i]->ClosedByBus());
    }
    EXPECT_EQ(welcomed, 64u);
    EXPECT_EQ(bus_->Enumerate().size(), 64u);
    EXPECT_EQ(server_->DeviceCount(), 64u);

    // Once one leaves, the next one fits.
    clients.front().reset();
    // Relies on client 0 being one of the 64 welcomed: a refused client that leaves would not
    // lower the count. The wait is needed because the server notices the departure on its own
    // thread, and the late client would be refused before that.
    ASSERT_TRUE(WaitUntil([&] { return server_->DeviceCount() == 63; }));
    TestClient late(socketPath_);
    const auto welcome = late.Hello(SpecAt("crowd/late"));
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->status, HidError::None);

    clients.clear();
    late.Disconnect();
    EXPECT_TRUE(WaitUntil([&] { return server_->ConnectionCount() == 0; }));
    EXPECT_TRUE(bus_->Enumerate().empty());
}

// A thread per connection once let a crowd of clients exhaust the process's
// threads; the server now serves them all from its one thread.
TEST_F(SocketServerTest, ConnectionsCostNoThreads) {
    Start();
    TestClient first(socketPath_);
    // The first client is fully served before threads are counted, so anything the server starts
    // for its first connection is already in the number compared with below.
    ASSERT_TRUE(first.Hello(SpecAt("threads/0")));
    const int threads = support::Threads();
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 1; i <= 20; ++i) {
        clients.push_back(std::make_unique<TestClient>(socketPath_));
        const auto welcome = clients.back()->Hello(SpecAt("threads/" + std::to_string(i)));
        ASSERT_TRUE(welcome);
        ASSERT_EQ(welcome->status, HidError::None);
    }
    EXPECT_EQ(support::Threads(), threads);
}

// ClosedByBus would wait up to 10 s, far beyond the 200 ms limit, so the first half fails only if
// the server does not drop the silent client.
TEST_F(SocketServerTest, ClientWithoutHelloIsDropped) {
    Start({.helloTimeout = 200ms});
    TestClient silent(socketPath_);
    ASSERT_TRUE(silent.connected());
    EXPECT_TRUE(silent.ClosedByBus());
    EXPECT_TRUE(WaitUntil([&] { return server_->ConnectionCount() == 0; }));
    // A client that says Hello in time stays, long past the limit.
    TestClient prompt(socketPath_);
    ASSERT_TRUE(prompt.Hello(MeterSpec()));
    // 600 ms is three times the limit. False here means that the time passed with the connection
    // open.
    EXPECT_FALSE(prompt.ClosedByBus(600));
    EXPECT_EQ(server_->DeviceCount(), 1u);
}

TEST_F(SocketServerTest, ConnectionsWaitingForHelloAreCapped) {
    Start({.helloTimeout = 20s, .maxPending = 2});
    TestClient first(socketPath_), second(socketPath_);
    // Both connections must be counted as waiting before the third arrives; otherwise it might not
    // meet a full house.
    ASSERT_TRUE(WaitUntil([&] { return server_->ConnectionCount() == 2; }));
    TestClient third(socketPath_);
    EXPECT_TRUE(third.ClosedByBus());
    // Saying Hello makes room.
    ASSERT_TRUE(first.Hello(MeterSpec()));
    // The first client has said Hello and no longer counts as waiting, which leaves the second and
    // this one: two again, the most allowed. The 20 s time-out keeps the 300 ms check from being
    // decided by lateness.
    TestClient fourth(socketPath_);
    EXPECT_FALSE(fourth.ClosedByBus(300));
}

TEST_F(SocketServerTest, SocketIsOwnerOnlyWhateverTheUmask) {
    // A umask of 0 takes no permission bits away, so 0600 can only come from the server itself.
    // The umask belongs to the whole process and is put back right after Start.
    const mode_t old = ::umask(0);
    Start();
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(socketPath_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits and keeps the nine permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SocketServerTest, PathOfAServingConsoleIsRefusedAndAStaleOneReplaced) {
    Start();
    std::string error;
    // A different bus is offered, so only the path can be the reason for the refusal.
    EXPECT_FALSE(
        VirtualSocketServer::Listen(std::make_shared<VirtualHidBus>(), socketPath_, &error));
    EXPECT_NE(error.find("another process"), std::string::npos) << error;
    // The first server keeps its socket and its clients.
    TestClient client(socketPath_);
    const auto welcome = client.Hello(MeterSpec());
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->status, HidError::None);

    // A socket file nobody listens on any more is taken over.
    const std::string stale = dir_ + "/stale.sock";
    // bind creates the file and close does not remove it. That leaves what a process that ended
    // without tidying up leaves: a socket file with no listener.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = UnixAddress(stale);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    auto second = VirtualSocketServer::Listen(std::make_shared<VirtualHidBus>(), stale, &error);
    EXPECT_TRUE(second) << error;
}

TEST_F(SocketServerTest, ThreadThatCannotStartIsAnErrorNotAnAbort) {
    VirtualSocketServer::Options options;
    // Throws what std::thread throws when the system has no thread to give, without having to
    // exhaust the machine.
    options.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category(),
                                "Resource temporarily unavailable");
    };
    std::string error;
    EXPECT_FALSE(VirtualSocketServer::Listen(bus_, socketPath_, options, &error));
    EXPECT_NE(error.find("thread"), std::string::npos) << error;
    // By the time the thread fails the path may already be bound, so the failure has to remove the
    // file as well. The Start below uses default options and shows the path can be used again.
    EXPECT_FALSE(fs::exists(socketPath_));
    Start();  // the path is free again
}

// Runs the server in a child process whose descriptors run out after a few
// connections: once the clients go, the server must accept again.
int ServeWithFewDescriptors(const std::string& socketPath, int readyPipe, int quitPipe) {
    // The limit is set from what the child has open now, which includes descriptors inherited from
    // the test process. A margin of 8 has to do for the server's own descriptors and its
    // connections.
    const rlim_t open = support::OpenDescriptors();
    const rlimit limit{open + 8, open + 8};
    // Each step that can fail has its own exit code, from 10 to 13, so the parent's check of the
    // exit status tells which one it was.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
    auto bus = std::make_shared<VirtualHidBus>();
    // Longer than the whole test should take, so idle clients are not dropped for being late:
    // descriptors come free when the clients leave.
    auto server = VirtualSocketServer::Listen(bus, socketPath, {.helloTimeout = 30s});
    if (!server) return 11;
    const char ready = 'r';
    // Written only after Listen succeeded, so the parent does not try to connect before the socket
    // exists.
    if (::write(readyPipe, &ready, 1) != 1) return 12;
    char quit = 0;
    // Blocks until the parent is done while the server works on its own thread. Returning then
    // destroys the server, so an exit code of 0 also covers its shutdown.
    if (::read(quitPipe, &quit, 1) != 1) return 13;
    return 0;
}

TEST(SocketServerDescriptors, RecoversAfterRunningOutOfDescriptors) {
    const std::string dir = MakeTempDir();
    const std::string socketPath = dir + "/bus.sock";
    int ready[2], quit[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(quit), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running exit handlers or flushing output buffers copied from
    // the parent. The server is already destroyed, as it was local to the function.
    if (child == 0) ::_exit(ServeWithFewDescriptors(socketPath, ready[1], quit[0]));
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    {
        std::vector<std::unique_ptr<TestClient>> idle;
        // 24 connections against a margin of 8 descriptors: the server cannot hold them all at
        // once.
        for (int i = 0; i < 24; ++i) idle.push_back(std::make_unique<TestClient>(socketPath));
        std::this_thread::sleep_for(300ms);  // the server meets the limit meanwhile
    }
    // The block above has closed every idle client, so the server has descriptors to hand back. A
    // server that stopped accepting at the limit would leave this Hello without a Welcome.
    TestClient client(socketPath);
    ASSERT_TRUE(client.connected());
    const auto welcome = client.Hello(MeterSpec());
    EXPECT_TRUE(welcome && welcome->status == HidError::None);

    const char go = 'q';
    ASSERT_EQ(::write(quit[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {ready[0], ready[1], quit[0], quit[1]}) ::close(fd);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ohmwise::platform::hid
