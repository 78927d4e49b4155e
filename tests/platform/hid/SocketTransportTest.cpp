/*
 * Runs the bus, the socket server and a client together and checks that a device behind a socket
 * acts like one plugged in directly. A client's Hello puts a device on the bus; calls on the bus
 * then travel to the client as requests, and its replies come back as their results. Such a call
 * blocks until the reply, so the tests make it on a second thread while the first plays the
 * device. Plugging and unplugging happen on the server's thread, hence the polling after a
 * disconnect.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/hid/SocketProtocol.h"
#include "platform/hid/VirtualSocketServer.h"
#include "tests/platform/hid/SocketTestClient.h"

namespace ohmwise::platform::hid {
namespace {

using namespace std::chrono_literals;
using namespace socket_test;
namespace fs = std::filesystem;

// A read given kForever cannot end by its own timeout during a test, so its return shows that
// something woke it. kGuard is how long the test waits for such a thing to happen.
constexpr auto kForever = std::chrono::hours(1);
constexpr auto kGuard = std::chrono::seconds(20);

// Each test gets its own folder, bus and running server. The tests use the bus directly, as an
// application would, and reach the server through the socket.
class SocketTransportTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ohmwise-vhid-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        socketPath_ = dir_ + "/bus.sock";
        bus_ = std::make_shared<VirtualHidBus>();
        std::string error;
        server_ =
            VirtualSocketServer::Listen(bus_, socketPath_, {.requestTimeout = 2000ms}, &error);
        ASSERT_TRUE(server_) << error;
    }
    void TearDown() override {
        // Stops the server before its folder is removed.
        server_.reset();
        fs::remove_all(dir_);
    }

    // Waits until the bus lists `count` devices (the server plugs on its thread).
    bool WaitForDevices(size_t count) {
        // Gives up after about ten seconds (2000 times 5 ms). A wait for 0 works as well, for
        // devices that are leaving.
        for (int i = 0; i < 2000; ++i) {
            if (bus_->Enumerate().size() == count) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    std::string dir_;
    std::string socketPath_;
    std::shared_ptr<VirtualHidBus> bus_;
    std::unique_ptr<VirtualSocketServer> server_;
};

TEST_F(SocketTransportTest, ClientDeviceAppearsAnswersAndLeavesOnDisconnect) {
    // The handler and the checks at the end take the same lock, so it does not matter which thread
    // delivers the notices.
    std::mutex mutex;
    std::vector<std::pair<DeviceEvent, DeviceInfo>> notices;
    auto subscription = bus_->Subscribe([&](DeviceEvent e, const DeviceInfo& info) {
        std::lock_guard lock(mutex);
        notices.emplace_back(e, info);
    });

    TestClient client(socketPath_);
    ASSERT_TRUE(client.connected());
    const auto welcome = client.Hello(MeterSpec());
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->status, HidError::None);

    const auto list = bus_->Enumerate();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, welcome->path);
    EXPECT_EQ(list[0].vendorId, 0x1A86);
    EXPECT_EQ(list[0].product, "Socket Meter");
    // The 64 data bytes of MeterSpec's feature report plus one for the report ID, which has its
    // place even when reports are not numbered.
    EXPECT_EQ(list[0].featureReportLength, 65);
    EXPECT_FALSE(list[0].numberedReports);
    EXPECT_EQ(server_->DeviceCount(), 1u);

    const int handle = bus_->Open(welcome->path);
    ASSERT_GE(handle, 0);

    // Write: the client sees the report and acknowledges it.
    auto write = std::async(std::launch::async, [&] {
        return bus_->Write(handle, Bytes{0x00, 0x02, 0xAB, 0xCD}, 1s);
    });
    // Answer waits for the request to arrive, so it does not matter whether the write has begun
    // yet.
    const auto output = client.Answer(HidError::None);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->type, WireType::Output);
    // The leading zero is the report ID; it travels with the report and is not stripped.
    EXPECT_EQ(output->report, (Bytes{0x00, 0x02, 0xAB, 0xCD}));
    EXPECT_TRUE(write.get().ok());

    // Get feature: the client's data comes back.
    auto get = std::async(std::launch::async, [&] {
        // The buffer's size reaches the client as maxLength, which is checked below.
        Bytes report(65);
        report[0] = 0;
        const auto result = bus_->GetFeature(handle, report);
        // The reply filled three of the 65 bytes; count says so, and the rest is cut off before
        // the comparison.
        report.resize(result.count);
        return std::make_pair(result.error, report);
    });
    const auto request = client.Answer(HidError::None, Bytes{0x00, 0x11, 0x22});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->type, WireType::GetFeature);
    EXPECT_EQ(request->maxLength, 65);
    const auto [getError, feature] = get.get();
    EXPECT_EQ(getError, HidError::None);
    EXPECT_EQ(feature, (Bytes{0x00, 0x11, 0x22}));

    // A refusal travels back as the caller's error.
    auto set = std::async(std::launch::async, [&] {
        return bus_->SetFeature(handle, Bytes{0x00, 0x01}).error;
    });
    ASSERT_TRUE(client.Answer(HidError::NotSupported));
    EXPECT_EQ(set.get(), HidError::NotSupported);

    // Input reports from the client are read like any other.
    client.Send(WireType::Input, Bytes{0x00, 0x03, 1, 2, 3});
    Bytes report(65);
    const auto read = bus_->Read(handle, report, 5s);
    ASSERT_TRUE(read.ok());
    // The buffer holds 65 bytes and the client sent five, so the comparison covers those five.
    EXPECT_EQ(Bytes(report.begin(), report.begin() + 5), (Bytes{0x00, 0x03, 1, 2, 3}));

    // Disconnect: a blocked reader wakes, the device goes, the notice has its IDs.
    auto blocked = std::async(std::launch::async, [&] {
        Bytes buffer(65);
        return bus_->Read(handle, buffer, kForever).error;
    });
    // Gives the other thread time to be blocked inside Read, so that the disconnect has to wake
    // it.
    std::this_thread::sleep_for(20ms);
    client.Disconnect();
    ASSERT_EQ(blocked.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(blocked.get(), HidError::Gone);
    EXPECT_TRUE(WaitForDevices(0));
    // The server counts the device out once its removal notice is posted.
    for (int i = 0; i < 2000 && server_->DeviceCount() != 0; ++i) std::this_thread::sleep_for(5ms);
    // Must come before the lock: the handler takes the same mutex, so draining while holding it
    // would deadlock.
    bus_->DrainNotices();
    std::lock_guard lock(mutex);
    // One notice for the arrival and one for the removal. The removal has to carry the IDs, as the
    // device can no longer be looked up on the bus.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].first, DeviceEvent::Removed);
    EXPECT_EQ(notices[1].second.vendorId, 0x1A86);
    EXPECT_EQ(notices[1].second.productId, 0xE008);
}

TEST_F(SocketTransportTest, SilentClientMakesTheCallTimeOut) {
    // The old server has to be gone before Listen runs. A plain assignment would call Listen while
    // the old one still serves the path, and the call would be refused.
    server_.reset();
    server_ = VirtualSocketServer::Listen(bus_, socketPath_, {.requestTimeout = 50ms});
    ASSERT_TRUE(server_);
    TestClient client(socketPath_);
    const auto welcome = client.Hello(MeterSpec());
    ASSERT_TRUE(welcome);
    const int handle = bus_->Open(welcome->path);
    // The client has not read anything yet, so the request is still waiting in its socket and can
    // be received after the call has failed.
    EXPECT_EQ(bus_->Write(handle, Bytes{0x00, 0x01}, 1s).error, HidError::TimedOut);
    // A late answer to the old request is not taken for the next one.
    auto request = client.Receive();
    ASSERT_TRUE(request);
    const auto late = DecodeRequest(request->type, request->body);
    ASSERT_TRUE(late);
    // Carries the sequence number of the call that timed out, which is what lets the server tell
    // it from an answer to the next one.
    client.Send(WireType::Reply, EncodeReply({late->seq, HidError::None, {}}));
    auto next = std::async(std::launch::async, [&] {
        return bus_->SetFeature(handle, Bytes{0x00, 0x05}).error;
    });
    // The late reply said None and this one says IoError, so the result shows which of the two was
    // matched to the second call.
    const auto answered = client.Answer(HidError::IoError);
    ASSERT_TRUE(answered);
    EXPECT_EQ(next.get(), HidError::IoError);
}

TEST_F(SocketTransportTest, PathInUseIsRefused) {
    TestClient first(socketPath_);
    auto spec = MeterSpec();
    // A spec can ask for a path by name; the Welcome then gives back that same path.
    spec.path = "socket/meter";
    const auto accepted = first.Hello(spec);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, HidError::None);
    EXPECT_EQ(accepted->path, "socket/meter");

    TestClient second(socketPath_);
    // The spec is the same, so the path is already taken. The first device must stay, as the count
    // at the end confirms.
    const auto refused = second.Hello(spec);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, HidError::Busy);
    EXPECT_FALSE(second.Receive());  // and the bus hangs up
    EXPECT_EQ(bus_->Enumerate().size(), 1u);
}

TEST_F(SocketTransportTest, MalformedStreamsPlugNothing) {
    {
        TestClient badVersion(socketPath_);
        Bytes hello = EncodeHello(MeterSpec());
        // The first byte of the body is the protocol version. The bus still answers, so that the
        // client can learn why it was refused.
        hello[0] = 99;
        badVersion.Send(WireType::Hello, hello);
        const auto welcome = badVersion.Receive();
        ASSERT_TRUE(welcome);
        EXPECT_EQ(DecodeWelcome(welcome->body)->status, HidError::InvalidArgument);
    }
    {
        TestClient inputFirst(socketPath_);
        inputFirst.Send(WireType::Input, Bytes{0x00, 1});
        EXPECT_FALSE(inputFirst.Receive());
    }
    {
        TestClient hugeLength(socketPath_);
        // Low byte first this is 0x7FFFFFFF, the largest length that is still positive as a signed
        // number. It must be refused from the header, without waiting for that many bytes.
        hugeLength.SendRaw(Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x01});
        EXPECT_FALSE(hugeLength.Receive());
    }
    EXPECT_TRUE(bus_->Enumerate().empty());
}

// A device is on the bus the moment it is plugged, and whoever watches the
// bus may write to it at once; the client must still read its Welcome first.
// A thread spins on the bus to write as early as it can.
TEST_F(SocketTransportTest, TheWelcomeComesBeforeTheFirstWrite) {
    // The order depends on how two threads interleave, so one good round would prove little.
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        TestClient client(socketPath_);
        auto write = std::async(std::launch::async, [this] {
            const auto deadline = std::chrono::steady_clock::now() + kGuard;
            while (std::chrono::steady_clock::now() < deadline) {
                const auto list = bus_->Enumerate();
                // Tries again at once, without a sleep, to hit the moment between the plugging and
                // the Welcome.
                if (list.empty()) continue;
                const int handle = bus_->Open(list.front().path);
                if (handle < 0) continue;
                return bus_->Write(handle, Bytes{0x00, 0x01, 0x55}, 2s);
            }
            // Reached when no device could be opened before the deadline. It keeps the thread from
            // spinning forever and makes the check on the write fail.
            return IoResult::Fail(HidError::NotFound);
        });
        client.Send(WireType::Hello, EncodeHello(MeterSpec()));
        // Takes whatever message comes first, so an Output that overtook the Welcome would be
        // caught by its type.
        const auto message = client.Receive();
        ASSERT_TRUE(message);
        ASSERT_EQ(message->type, WireType::Welcome);
        const auto output = client.Answer(HidError::None);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->type, WireType::Output);
        EXPECT_TRUE(write.get().ok());
        client.Disconnect();
        // Without this wait the next round's thread could find the old device and write to that.
        ASSERT_TRUE(WaitForDevices(0));
    }
}

TEST_F(SocketTransportTest, StoppingTheServerUnplugsItsDevices) {
    TestClient client(socketPath_);
    ASSERT_TRUE(client.Hello(MeterSpec()));
    ASSERT_EQ(bus_->Enumerate().size(), 1u);
    server_.reset();
    // Checked without polling: the devices must be off the bus by the time the server's destructor
    // returns.
    EXPECT_TRUE(bus_->Enumerate().empty());
    EXPECT_FALSE(fs::exists(socketPath_));
}

TEST(SocketServer, RefusesToReplaceSomethingThatIsNotASocket) {
    char pattern[] = "/tmp/ohmwise-vhid-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/plain";
    { std::ofstream(file) << "keep me"; }
    std::string error;
    // The path may belong to a file that somebody needs, so Listen must fail and leave it where it
    // is.
    EXPECT_FALSE(VirtualSocketServer::Listen(std::make_shared<VirtualHidBus>(), file, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::exists(file));
    fs::remove_all(pattern);
}

// The example client of docs/virtual-bus.md, written in Python, against the
// real server: its device appears, echoes output reports as input reports
// and disappears when the process ends.
TEST_F(SocketTransportTest, PythonExampleClientEchoes) {
    const std::string script = std::string(OHMWISE_EXAMPLES_DIR) + "/virtual-hid/echo_device.py";
    // Checked before the fork, so a machine without Python skips the test and does not wait for a
    // device that cannot appear.
    if (::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child turns into the script at once. If that fails, it exits with 127 and no device
    // appears, which the wait below reports.
    if (child == 0) {
        ::execlp("python3", "python3", script.c_str(), socketPath_.c_str(), nullptr);
        ::_exit(127);
    }
    ASSERT_TRUE(WaitForDevices(1));
    const auto info = bus_->Enumerate().front();
    EXPECT_EQ(info.product, "Echo Device");
    const int handle = bus_->Open(info.path);
    ASSERT_GE(handle, 0);
    // Sized from what the device reports, with byte 0 left at zero for the report ID.
    Bytes out(info.outputReportLength, 0);
    out[1] = 3;
    out[2] = 'a';
    out[3] = 'b';
    out[4] = 'c';
    EXPECT_TRUE(bus_->Write(handle, out, 2s).ok());
    Bytes in(info.inputReportLength);
    const auto read = bus_->Read(handle, in, 5s);
    ASSERT_TRUE(read.ok());
    // Compares the sizes and the zero padding too, so the echo has to be a full report as long as
    // the one written.
    EXPECT_EQ(in, out);

    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The script gets no chance to say goodbye. The system closes its socket when the process
    // ends, and the server must take that as an unplug.
    EXPECT_TRUE(WaitForDevices(0));
    // The handle was open when the device left, and it has to report Gone without running into the
    // timeout.
    EXPECT_EQ(bus_->Read(handle, in, 1s).error, HidError::Gone);
}

}  // namespace
}  // namespace ohmwise::platform::hid
