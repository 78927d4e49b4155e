// Both cables served over the virtual-bus socket by a peer with a bus of its
// own, as a separate device process serves them: the selector opens the
// cable, the meter's frames arrive, the peer hanging up is the unplug, and a
// new connection is a cable plugged in again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "link/LinkFrame.h"
#include "platform/hid/VirtualSocketServer.h"
#include "sim/SocketPeer.h"
#include "sim/chips/VirtualBrisk.h"
#include "tests/session/ReceiveFixture.h"
#include "tests/support/SocketCables.h"
#include "tests/transport/TransportFixture.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::transport::testing {
namespace {

// Holds both ends of the connection in one process. The chip sits on the peer's bus, the peer
// carries its traffic over the socket to the server, and the server makes it appear on the scope's
// bus, where the selector looks for cables. Nothing is listed there until PlugIn connects the
// peer.
class SocketCable : public ::testing::TestWithParam<ohmwise::support::SocketCable> {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ohmwise-peer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::string error;
        // The bus belongs to the scope. The empty deleter lets the server hold a shared pointer
        // without ever deleting it.
        server_ = hid::VirtualSocketServer::Listen(
            std::shared_ptr<hid::VirtualHidBus>(&scope_.Bus(), [](hid::VirtualHidBus*) {}),
            dir_ + "/bus.sock", &error);
        ASSERT_TRUE(server_) << error;
        chip_ = GetParam().make(GetParam().path);
        // The chip must be on the peer's bus before Connect, which fails for a path it cannot find
        // there.
        ASSERT_TRUE(chip_->Plug(*peerBus_));
        peer_ =
            std::make_unique<sim::SocketPeer>(peerBus_, GetParam().path, GetParam().descriptor());
        selector_.OnOpened = [this](QObject*) { ++opened_; };
        selector_.OnClosed = [this](QObject*) { ++closed_; };
        selector_.OnReadyRead = [this](const uint8_t* data, int32_t length) {
            core_.Receive(data, length);
        };
        core_.SetHandler(2, [this] { ++liveFrames_; });
    }
    // Takes the chain down from the console's end: the selector lets go of the cable first, then
    // the peer and its chip leave, then the server stops. The folder goes last because the socket
    // lies in it.
    void TearDown() override {
        selector_.Close();
        peer_.reset();
        chip_.reset();
        server_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Uses EXPECT and a return value, since the fatal assertions of the test library work only in
    // functions returning void.
    bool PlugIn() {
        std::string error;
        const auto path = peer_->Connect(dir_ + "/bus.sock", &error);
        EXPECT_TRUE(path) << error;
        if (!path) return false;
        EXPECT_EQ(*path, GetParam().path);
        // A successful Connect does not yet mean that the cable is listed on this side, so the
        // event loop runs until it is. The count of exactly 1 relies on no other cable being
        // plugged.
        return WaitUntil([&] { return scope_.Bus().Enumerate().size() == 1; });
    }

    // Starts the meter's stream and runs the frame tick until `frames` came.
    bool StreamUntil(int frames) {
        // Sent on each call, because a cable that was pulled and opened again has to be told anew
        // to stream.
        const auto start = link::BuildFrame({0x0A, 0x01});
        if (!selector_.Write(start.data(), static_cast<int32_t>(start.size()))) return false;
        // The target is a running total, not a number of new frames. The tick is called by hand on
        // each poll, between turns of the event loop.
        return WaitUntil([&] {
            core_.pump.tmr1Timer();
            return liveFrames_ >= frames;
        });
    }

    VirtualBusScope scope_;
    std::string dir_;
    std::unique_ptr<hid::VirtualSocketServer> server_;
    // Shared by the chip and the peer, and separate from the scope's bus, as it would be in
    // another process.
    std::shared_ptr<hid::VirtualHidBus> peerBus_ = std::make_shared<hid::VirtualHidBus>();
    std::shared_ptr<sim::chips::MeterPort> chip_;
    std::unique_ptr<sim::SocketPeer> peer_;
    TDeviceSelector selector_;
    link::testing::ReceiveRig core_;
    int opened_ = 0;
    int closed_ = 0;
    int liveFrames_ = 0;
};

TEST_P(SocketCable, OpensStreamsLeavesWithThePeerAndOpensAgain) {
    ASSERT_TRUE(PlugIn());
    ASSERT_TRUE(selector_.Open());
    EXPECT_EQ(opened_, 1);
    EXPECT_EQ(selector_.ActiveDevice().Model, GetParam().model);
    EXPECT_EQ(selector_.ActiveDevice().DevicePath, UpperCase(GetParam().path));
    ASSERT_TRUE(StreamUntil(2));

    peer_->Disconnect();
    EXPECT_FALSE(peer_->Connected());
    // The peer knows at once that it is disconnected, but the selector learns of it through the
    // event loop, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return closed_ == 1; }));
    EXPECT_FALSE(selector_.Actived());

    ASSERT_TRUE(PlugIn());
    ASSERT_TRUE(selector_.Open());
    EXPECT_EQ(opened_, 2);
    // Frames from the first connection are still counted. If 2 had arrived, the target is 4, so
    // old frames cannot satisfy the second check.
    const int before = liveFrames_;
    ASSERT_TRUE(StreamUntil(before + 2));
    // Still 1: opening the cable again does not report another close.
    EXPECT_EQ(closed_, 1);
}

// The chip pulled on the peer's side is pulled on the console's side too.
TEST_P(SocketCable, AChipUnpluggedAtThePeerLeavesTheRemoteBus) {
    ASSERT_TRUE(PlugIn());
    ASSERT_TRUE(selector_.Open());
    // Here the connection itself is not touched. Pulling the chip has to close the selector, empty
    // the console's bus and end the peer's connection.
    chip_->Unplug();
    ASSERT_TRUE(WaitUntil([&] { return closed_ == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return scope_.Bus().Enumerate().empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return !peer_->Connected(); }));
}

// Each parameterized test runs once per cable, and the cable's name becomes part of the test name,
// so it must be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cables, SocketCable, ::testing::ValuesIn(ohmwise::support::kSocketCables),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers two failures: a path that is not on the peer's bus, and a socket that cannot be reached.
// The error text has to tell them apart, by naming the path or the connect step.
TEST(SocketPeer, RefusesWhatItCannotServe) {
    auto bus = std::make_shared<hid::VirtualHidBus>();
    sim::SocketPeer missing(bus, "peer:none", {});
    std::string error;
    EXPECT_FALSE(missing.Connect("/tmp/ohmwise-no-such.sock", &error));
    EXPECT_NE(error.find("peer:none"), std::string::npos) << error;

    sim::chips::VirtualBrisk chip(std::make_shared<sim::StandInMeter>(),
                                  sim::chips::VirtualBrisk::Options{.path = "peer:brisk"});
    ASSERT_TRUE(chip.Plug(*bus));
    sim::SocketPeer noBus(bus, "peer:brisk", sim::chips::VirtualBrisk::ReportDescriptor());
    // Cleared so that text left from the first failure cannot satisfy the search below.
    error.clear();
    // The chip exists this time, so the attempt gets as far as the socket and fails there, because
    // its folder does not exist.
    EXPECT_FALSE(noBus.Connect("/tmp/ohmwise-no-such-dir/bus.sock", &error));
    EXPECT_NE(error.find("connect"), std::string::npos) << error;
    EXPECT_FALSE(noBus.Connected());
    // The failed attempt left no handle open on the chip.
    EXPECT_EQ(chip.Device()->OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace ohmwise::transport::testing
