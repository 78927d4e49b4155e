// Pulling and replugging a streaming cable 200 times (a Brisk cable 50) at the selector: every
// unplug closes the backend once, every replug opens and streams again, and
// afterwards the process holds no more descriptors and threads than after
// the first cycle. Runs under AddressSanitizer and ThreadSanitizer.
#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/LinkFrame.h"
#include "link/MainCore.h"
#include "sim/StandInMeter.h"
#include "sim/brisk/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/transport/TransportFixture.h"
#include "transport/Brisk.h"
#include "transport/CP2110.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::transport::testing {
namespace {

int CountEntries(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

// Both counts include what the count itself holds for a moment (the
// listing's descriptor), the same each time.
int OpenDescriptors() {
    return CountEntries("/proc/self/fd");
}

int Threads() {
    return CountEntries("/proc/self/task");
}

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
        TBrisk::Register();
        TCP2110::Register();
        selector.OnOpened = [this](QObject*) { ++opened; };
        selector.OnClosed = [this](QObject*) { ++closed; };
        selector.OnReadyRead = [this](const uint8_t* data, int32_t length) {
            core.CP21101ReceiveData(data, length);
        };
        core.SetFrameHandler(2, [this] { ++liveFrames; });
    }
    ~PlugCycles() override { selector.Close(); }

    bool OpenAndStream() {
        if (!selector.Open()) return false;
        const auto start = link::BuildFrame({0x0A, 0x01});
        if (!selector.Write(start.data(), static_cast<int32_t>(start.size()))) return false;
        const int target = liveFrames + 1;
        return ProcessUntil([&] {
            core.tmr1Timer();
            return liveFrames >= target;
        });
    }

    VirtualBusScope scope;
    TDeviceSelector selector;
    link::MainCore core;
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
        ASSERT_TRUE(ProcessUntil([&] { return closed == cycle + 1; }));
        EXPECT_FALSE(selector.Actived());
        ASSERT_TRUE(cable.plug(scope.Bus()));
    }
    // Exactly one close per unplug, none late.
    ProcessUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(closed, kCycles);
    EXPECT_TRUE(ProcessUntil([&] { return OpenDescriptors() == fds && Threads() == threads; }))
        << "descriptors " << fds << " -> " << OpenDescriptors() << ", threads " << threads << " -> "
        << Threads();
}

template <typename Chip>
Cable CableOf(std::shared_ptr<Chip> chip) {
    return Cable{[chip](platform::hid::VirtualHidBus& bus) { return chip->Plug(bus); },
                 [chip] { chip->Unplug(); }};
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
                                   sim::brisk::VirtualBrisk::Options options;
                                   options.path = "vhid:cycle-brisk";
                                   return CableOf(std::make_shared<sim::brisk::VirtualBrisk>(
                                       std::make_shared<sim::StandInMeter>(), options));
                               }}),
    [](const ::testing::TestParamInfo<ChipCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ohmwise::transport::testing
