// The device side of the socket: a device of a bus of this process served
// to a far bus, the Welcome before anything else, a busy bus asked again
// while patience lasts, and the connection ended by either side.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "platform/hid/SocketClient.h"
#include "platform/hid/SocketProtocol.h"
#include "platform/hid/VirtualSocketServer.h"
#include "tests/platform/hid/SocketTestClient.h"

namespace ohmwise::platform::hid {
namespace {

using namespace std::chrono_literals;
using namespace socket_test;
namespace fs = std::filesystem;

// Serves two ends: the pause between two looks of WaitUntil, and the slice of time each Serve call
// gets in the fixture's serving loop.
constexpr auto kTick = 5ms;

// Looks up to 2000 times with 5 ms between looks, so a condition that does not come true costs at
// least 10 s before the answer is false, while one that holds already costs nothing.
template <typename Condition>
bool WaitUntil(Condition condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(kTick);
    }
    // A last look after the final sleep, so a condition that came true during that sleep still
    // counts.
    return condition();
}

// Takes output reports, answers feature report 0 with 0x42 0x43.
class Device : public VirtualDeviceBehaviour {
public:
    IoResult Output(std::span<const uint8_t> report) override {
        std::lock_guard lock(mutex_);
        outputs_.emplace_back(report.begin(), report.end());
        return IoResult::Done(report.size());
    }
    // Byte 0, the report number, stays as the caller passed it and is part of the count of 3. That
    // is why the tests see 00 42 43 although this method writes two bytes.
    IoResult GetFeature(std::span<uint8_t> report) override {
        if (report.size() < 3) return IoResult::Fail(HidError::InvalidArgument);
        report[1] = 0x42;
        report[2] = 0x43;
        return IoResult::Done(3);
    }

    // Hands out a copy made under the lock, so a test can compare it while further reports come in
    // on another thread.
    std::vector<Bytes> Outputs() {
        std::lock_guard lock(mutex_);
        return outputs_;
    }

private:
    std::mutex mutex_;
    std::vector<Bytes> outputs_;
};

// Two buses in one process: the device is plugged into nearBus_, and farBus_ sits behind the
// socket server. A SocketClient reads and writes the device through handle_ and makes it appear on
// farBus_, so a test can act on one bus and look at the other.
class SocketClientTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.dir.empty());
        server_ = VirtualSocketServer::Listen(farBus_, socketPath_);
        ASSERT_TRUE(server_);
        device_ = nearBus_.Plug(SpecAt("near:meter"), behaviour_);
        ASSERT_TRUE(device_);
        handle_ = nearBus_.Open("near:meter");
        ASSERT_GE(handle_, 0);
    }
    // Runs even when an assertion in SetUp fails, and may then meet handle_ still at -1 and no
    // server.
    void TearDown() override {
        nearBus_.Close(handle_);
        server_.reset();
    }

    // The device behind handle_ is near:meter while the spec sent says far:meter. A far path of
    // far:meter therefore shows that the name comes from the spec and not from the near bus.
    std::unique_ptr<SocketClient> Client(SocketClient::Options options = {}) {
        return std::make_unique<SocketClient>(nearBus_, handle_, SpecAt("far:meter"), options);
    }

    // Serves `client` from a thread of its own until it hangs up.
    std::future<void> Serve(SocketClient& client) {
        // The async policy is needed: a deferred task would not start before get(), and the far
        // bus would wait for answers nobody gives. The client is held by reference, so the future
        // must be finished before the client is destroyed or replaced.
        return std::async(std::launch::async, [&client] {
            while (client.Serve(kTick)) {
            }
        });
    }

    // Comes before the other members because socketPath_ refers into it, and because members are
    // destroyed in reverse order: the folder is removed after the server and both buses are gone.
    const SocketFolder folder_;
    const std::string& socketPath_ = folder_.socketPath;
    std::shared_ptr<VirtualHidBus> farBus_ = std::make_shared<VirtualHidBus>();
    std::unique_ptr<VirtualSocketServer> server_;
    VirtualHidBus nearBus_;
    std::shared_ptr<Device> behaviour_ = std::make_shared<Device>();
    std::shared_ptr<VirtualDevice> device_;
    int handle_ = -1;
};

TEST_F(SocketClientTest, ServesTheDeviceToTheFarBus) {
    auto client = Client();
    std::string why;
    const auto path = client->Connect(socketPath_, &why);
    ASSERT_TRUE(path) << why;
    EXPECT_EQ(*path, "far:meter");
    auto served = Serve(*client);

    // The serving thread already runs at this point; the far calls below block this thread until
    // the device's side has answered.
    const int far = farBus_->Open(*path);
    ASSERT_GE(far, 0);
    EXPECT_EQ(farBus_->Write(far, Bytes{0x00, 0x01, 0x02}, 2s).error, HidError::None);
    // No polling is needed here: the far Write reports success after the near device has taken the
    // report.
    EXPECT_EQ(behaviour_->Outputs(), std::vector<Bytes>{(Bytes{0x00, 0x01, 0x02})});
    // One byte for the report number and 64 for the data, the report size of MeterSpec.
    Bytes feature(65, 0);
    const IoResult got = farBus_->GetFeature(far, feature);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(Bytes(feature.begin(), feature.begin() + got.count), (Bytes{0x00, 0x42, 0x43}));
    // What the device does not know fails as the device says.
    EXPECT_EQ(farBus_->GetInputReport(far, feature).error, HidError::NotSupported);

    // Input travels the other way: from the device to handle_, through the client and over the
    // socket to the far handle. Both handles are already open, which matters because a report goes
    // to the handles open when it is queued.
    ASSERT_TRUE(device_->QueueInput(Bytes{0x00, 0x07}));
    Bytes input(65, 0);
    const IoResult read = farBus_->Read(far, input, 2s);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(Bytes(input.begin(), input.begin() + read.count), (Bytes{0x00, 0x07}));

    // Called from this thread while the other one is inside Serve. The loop then ends, and get()
    // joins it before Connected is looked at.
    client->HangUp();
    served.get();
    EXPECT_FALSE(client->Connected());
    // The server learns of the hang-up on its own thread, so the device may stay listed for a
    // moment.
    EXPECT_TRUE(WaitUntil([&] { return farBus_->Enumerate().empty(); }));
    farBus_->Close(far);
}

TEST_F(SocketClientTest, BusyBusIsAskedAgainWhilePatienceLasts) {
    // The far bus still has a device of that path, as after a quick replug.
    auto staleDevice = farBus_->Plug(SpecAt("far:meter"), nullptr);
    // It has no behaviour because it does nothing but occupy the path.
    ASSERT_TRUE(staleDevice);

    // With default options one refusal is final, and its status reaches the caller in the text.
    auto impatient = Client();
    std::string why;
    EXPECT_FALSE(impatient->Connect(socketPath_, &why));
    EXPECT_NE(why.find("status 3"), std::string::npos) << why;
    EXPECT_FALSE(impatient->Connected());

    // The 10 s are an upper bound: Connect returns soon after the path is free, here after about
    // 100 ms. It blocks this thread, so the unplug has to come from another.
    auto patient = Client({.busyPatience = 10s});
    auto leave = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(100ms);
        staleDevice->Unplug();
    });
    const auto path = patient->Connect(socketPath_, &why);
    leave.get();
    ASSERT_TRUE(path) << why;
    EXPECT_EQ(*path, "far:meter");
}

TEST_F(SocketClientTest, EndsWhenEitherSideEnds) {
    // The far bus goes.
    auto client = Client();
    ASSERT_TRUE(client->Connect(socketPath_));
    auto served = Serve(*client);
    // Stopping the server cuts the connection, which makes Serve return false. If it did not,
    // get() on the next line would hang.
    server_.reset();
    served.get();
    EXPECT_FALSE(client->Connected());

    // The device goes: the far bus loses it too.
    server_ = VirtualSocketServer::Listen(farBus_, socketPath_);
    ASSERT_TRUE(server_);
    // Replacing the client destroys the first one, which is allowed only because its serving
    // thread was joined above.
    client = Client();
    ASSERT_TRUE(client->Connect(socketPath_));
    served = Serve(*client);
    device_->Unplug();
    served.get();
    EXPECT_FALSE(client->Connected());
    EXPECT_TRUE(WaitUntil([&] { return server_->DeviceCount() == 0; }));
}

// A bus of the test's own on a raw socket, to say things in an order the
// server never does.
class RawBus {
public:
    // Binds and listens at once, so a client can connect before AnswerHello runs: the connection
    // waits in the backlog until accept takes it.
    explicit RawBus(const std::string& socketPath) {
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = UnixAddress(socketPath);
        ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listen_, 1);
    }
    ~RawBus() {
        if (fd_ >= 0) ::close(fd_);
        ::close(listen_);
    }

    // Takes the connection and its Hello, then sends `bytes` in one write.
    bool AnswerHello(const Bytes& bytes) {
        fd_ = ::accept(listen_, nullptr, nullptr);
        if (fd_ < 0) return false;
        for (;;) {
            // A Hello may arrive in pieces; the reader collects them. Bytes beyond it stay in the
            // reader for NextReply.
            if (auto message = reader_.Next()) {
                if (message->type != WireType::Hello) return false;
                break;
            }
            if (!ReadSome()) return false;
        }
        // One send keeps a Welcome and a request together, so the client can receive both in one
        // read. MSG_NOSIGNAL turns a peer that has gone into an error instead of a SIGPIPE that
        // would end the test process.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // Skips messages of other types until a Reply comes; nullopt when the client hangs up or the
    // Reply cannot be decoded.
    std::optional<WireReply> NextReply() {
        for (;;) {
            if (auto message = reader_.Next()) {
                if (message->type == WireType::Reply) return DecodeReply(message->body);
                continue;
            }
            if (!ReadSome()) return std::nullopt;
        }
    }

private:
    bool ReadSome() {
        uint8_t buffer[1024];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        reader_.Feed(std::span(buffer, size_t(got)));
        return true;
    }

    int listen_ = -1;
    int fd_ = -1;
    WireReader reader_;
};

Bytes Message(WireType type, const Bytes& body) {
    return EncodeWireMessage(type, body);
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(SocketClientTest, NothingButTheWelcomeMayComeFirst) {
    const Bytes welcome = Message(WireType::Welcome, EncodeWelcome({HidError::None, "raw:1"}));
    WireRequest getFeature;
    getFeature.type = WireType::GetFeature;
    getFeature.seq = 7;
    getFeature.maxLength = 65;
    const Bytes request = Message(WireType::GetFeature, EncodeRequest(getFeature));
    // A path of its own, since the fixture's server already listens on socketPath_.
    const std::string rawPath = folder_.dir + "/raw.sock";
    {
        RawBus bus(rawPath);
        auto client = Client({.welcomeTimeout = 2s});
        // Connect waits for an answer to its Hello and AnswerHello waits for that Hello, so the
        // two must run on different threads.
        auto answered = std::async(std::launch::async, [&] { return bus.AnswerHello(request); });
        std::string why;
        EXPECT_FALSE(client->Connect(rawPath, &why));
        EXPECT_TRUE(answered.get());
        EXPECT_NE(why.find("welcome"), std::string::npos) << why;
        // Closing a Unix socket leaves its file behind, and bind fails on a path that exists. The
        // second bus below needs it gone.
        fs::remove(rawPath);
    }
    // A request in the same write as the Welcome is kept and answered.
    RawBus bus(rawPath);
    auto client = Client();
    auto answered =
        std::async(std::launch::async, [&] { return bus.AnswerHello(Concat(welcome, request)); });
    const auto path = client->Connect(rawPath);
    ASSERT_TRUE(answered.get());
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, "raw:1");
    // Nothing more comes over the socket, so with a wait of 0 ms only a request that Connect read
    // along with the Welcome and kept can be answered. A client that dropped those bytes would
    // leave NextReply without a reply.
    EXPECT_TRUE(client->AnswerRequests(0ms));
    const auto reply = bus.NextReply();
    ASSERT_TRUE(reply);
    // The reply must carry the number of the request it answers; 7 was chosen by the test above.
    EXPECT_EQ(reply->seq, 7u);
    EXPECT_EQ(reply->status, HidError::None);
    EXPECT_EQ(reply->data, (Bytes{0x00, 0x42, 0x43}));
}

}  // namespace
}  // namespace ohmwise::platform::hid
