// Pulling and replugging a streaming cable 200 times (a Brisk cable 50) at the selector: every
// unplug closes the backend once, every replug opens and streams again, and
// afterwards the process holds no more descriptors and threads than after
// the first cycle. The CP2110 also as a device process (ohmwise-virtual-meter)
// on the virtual-bus socket. Runs under AddressSanitizer and ThreadSanitizer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "link/LinkFrame.h"
#include "platform/hid/VirtualSocketServer.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/session/ReceiveFixture.h"
#include "tests/support/ProcessCounters.h"
#include "tests/transport/TransportFixture.h"
#include "transport/Brisk.h"
#include "transport/CP2110.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::transport::testing {
namespace {

using support::OpenDescriptors;
using support::Threads;

// Either chip behind one face: plug, unplug.
struct Cable {
    std::function<bool(platform::hid::VirtualHidBus&)> plug;
    std::function<void()> unplug;
};

struct ChipCase {
    const char* name;
    // A Brisk open goes through the library's configuration exchange and
    // takes several times as long as a CP2110 open: fewer cycles keep the
    // suite within the sanitizer stage's time.
    int cycles;
    std::function<Cable()> make;
};

class PlugCycles : public ::testing::TestWithParam<ChipCase> {
protected:
    PlugCycles() {
        selector.OnOpened = [this](QObject*) { ++opened; };
        selector.OnClosed = [this](QObject*) { ++closed; };
        selector.OnReadyRead = [this](const uint8_t* data, int32_t length) {
            core.Receive(data, length);
        };
        core.SetHandler(2, [this] { ++liveFrames; });
    }
    ~PlugCycles() override { selector.Close(); }

    bool OpenAndStream() {
        if (!selector.Open()) return false;
        const auto start = link::BuildFrame({0x0A, 0x01});
        if (!selector.Write(start.data(), static_cast<int32_t>(start.size()))) return false;
        const int target = liveFrames + 1;
        return WaitUntil([&] {
            core.pump.tmr1Timer();
            return liveFrames >= target;
        });
    }

    VirtualBusScope scope;
    TDeviceSelector selector;
    link::testing::ReceiveRig core;
    int opened = 0;
    int closed = 0;
    int liveFrames = 0;
};

TEST_P(PlugCycles, TwoHundredUnplugReplugCyclesWhileStreaming) {
    const int kCycles = GetParam().cycles;
    Cable cable = GetParam().make();
    ASSERT_TRUE(cable.plug(scope.Bus()));
    int fds = -1;
    int threads = -1;
    for (int cycle = 0; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(OpenAndStream());
        ASSERT_EQ(opened, cycle + 1);
        if (cycle == 1) {
            // The first cycle starts what lives as long as the bus.
            fds = OpenDescriptors();
            threads = Threads();
        }
        if (cycle == kCycles) break;
        cable.unplug();
        ASSERT_TRUE(WaitUntil([&] { return closed == cycle + 1; }));
        EXPECT_FALSE(selector.Actived());
        ASSERT_TRUE(cable.plug(scope.Bus()));
    }
    // Exactly one close per unplug, none late.
    ProcessFor(std::chrono::milliseconds(100));
    EXPECT_EQ(closed, kCycles);
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() == fds && Threads() == threads; }))
        << "descriptors " << fds << " -> " << OpenDescriptors() << ", threads " << threads << " -> "
        << Threads();
}

template <typename Chip>
Cable CableOf(std::shared_ptr<Chip> chip) {
    return Cable{[chip](platform::hid::VirtualHidBus& bus) { return chip->Plug(bus); },
                 [chip] { chip->Unplug(); }};
}

// ohmwise-virtual-meter on a socket server of the test's bus, told on its
// standard input to pull and replug; each command waits for its answer.
class DeviceProcess {
public:
    explicit DeviceProcess(platform::hid::VirtualHidBus& bus) {
        char pattern[] = "/tmp/ohmwise-cycle-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        const std::string socketPath = folder_ + "/bus.sock";
        // The bus outlives the cable: the fixture holds it.
        server_ = platform::hid::VirtualSocketServer::Listen(
            std::shared_ptr<platform::hid::VirtualHidBus>(&bus, [](auto*) {}), socketPath);
        int toChild[2];
        int fromChild[2];
        if (!server_ || ::pipe2(toChild, O_CLOEXEC) != 0) return;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        const char* program = OHMWISE_VIRTUAL_METER;
        char* const argv[] = {const_cast<char*>(program), const_cast<char*>(socketPath.c_str()),
                              nullptr};
        const bool spawned = ::posix_spawn(&pid_, program, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        commands_ = ::fdopen(toChild[1], "w");
        answers_ = ::fdopen(fromChild[0], "r");
        if (!spawned) pid_ = -1;
    }
    ~DeviceProcess() {
        if (commands_) std::fclose(commands_);  // end of input: the device quits
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        if (answers_) std::fclose(answers_);
        server_.reset();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    // The device plugs in at start; then "plug" for each replug.
    bool Plug() {
        if (pid_ <= 0) return false;
        if (started_ && !Tell("plug")) return false;
        started_ = true;
        return Answer().starts_with("plugged ");
    }
    bool Unplug() { return Tell("unplug") && Answer() == "unplugged"; }

private:
    bool Tell(const char* command) {
        return std::fprintf(commands_, "%s\n", command) > 0 && std::fflush(commands_) == 0;
    }
    std::string Answer() {
        char line[256];
        if (!std::fgets(line, sizeof line, answers_)) return {};
        std::string answer = line;
        while (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }

    std::string folder_;
    std::unique_ptr<platform::hid::VirtualSocketServer> server_;
    pid_t pid_ = -1;
    FILE* commands_ = nullptr;
    FILE* answers_ = nullptr;
    bool started_ = false;
};

Cable SocketCable() {
    auto device = std::make_shared<std::unique_ptr<DeviceProcess>>();
    return Cable{[device](platform::hid::VirtualHidBus& bus) {
                     if (!*device) *device = std::make_unique<DeviceProcess>(bus);
                     return (*device)->Plug();
                 },
                 [device] { EXPECT_TRUE((*device)->Unplug()); }};
}

INSTANTIATE_TEST_SUITE_P(
    BothChips, PlugCycles,
    ::testing::Values(ChipCase{"CP2110", 200,
                               [] {
                                   sim::chips::VirtualCp2110::Options options;
                                   options.path = "vhid:cycle-cp2110";
                                   return CableOf(std::make_shared<sim::chips::VirtualCp2110>(
                                       std::make_shared<sim::StandInMeter>(), options));
                               }},
                      ChipCase{"Brisk", 50,
                               [] {
                                   sim::chips::VirtualBrisk::Options options;
                                   options.path = "vhid:cycle-brisk";
                                   return CableOf(std::make_shared<sim::chips::VirtualBrisk>(
                                       std::make_shared<sim::StandInMeter>(), options));
                               }},
                      ChipCase{"CP2110OverSocket", 200, SocketCable}),
    [](const ::testing::TestParamInfo<ChipCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ohmwise::transport::testing
