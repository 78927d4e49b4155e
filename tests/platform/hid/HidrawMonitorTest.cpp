#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/hid/BusProblems.h"
#include "platform/hid/HidrawBus.h"
#include "platform/hid/UdevMonitor.h"

namespace ohmwise::platform::hid {
namespace {

// Without a udev daemon only the kernel's events arrive; with one, the
// monitor waits for udev's, which come after the rules have run. Either way
// the monitor stops promptly. (Whether netlink is open to us depends on the
// machine: no monitor must then come with a reason.)
TEST(UdevMonitor, PicksTheSourceThatDeliversAndStopsPromptly) {
    auto stopped = std::async(std::launch::async, [] {
        std::string error;
        auto monitor = UdevMonitor::Start([](UdevMonitor::Action, std::string_view) {}, &error);
        if (!monitor) return "none: " + error;
        return std::string(monitor->source());
    });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const std::string outcome = stopped.get();
    if (outcome.starts_with("none: ")) {
        EXPECT_GT(outcome.size(), 6u) << "a failed start must say why";
    } else {
        EXPECT_EQ(outcome, UdevDaemonRunning() ? "udev" : "kernel");
    }
}

TEST(HidrawBusNotices, SubscribingStartsTheMonitorOrSaysWhyNot) {
    char pattern[] = "/tmp/ohmwise-sysfs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    {
        HidrawBus bus(SysfsRoots{std::string(pattern) + "/sys", std::string(pattern) + "/dev"});
        EXPECT_EQ(bus.MonitorError(), "");
        auto subscription = bus.Subscribe([](DeviceEvent, const DeviceInfo&) {});
        EXPECT_TRUE(subscription.active());
        std::string error;
        const bool monitorPossible =
            UdevMonitor::Start([](UdevMonitor::Action, std::string_view) {}, &error) != nullptr;
        EXPECT_EQ(bus.MonitorError().empty(), monitorPossible) << bus.MonitorError();
    }
    std::filesystem::remove_all(pattern);
}

// A notice source that cannot start leaves the console blind to unplugs:
// that is said once, with the reason, to every problem listener (the
// console's debug output) and not again for later listeners.
TEST(HidrawBusNotices, AMonitorThatCannotStartIsReportedOnce) {
    std::vector<std::string> lines;
    auto problems = SubscribeProblems([&](const std::string& line) { lines.push_back(line); });
    int starts = 0;
    HidrawBus bus(SysfsRoots{"/nonexistent/sys", "/nonexistent/dev"},
                  [&](UdevMonitor::Handler, std::string* error) -> std::unique_ptr<UdevMonitor> {
                      ++starts;
                      *error = "netlink: Operation not permitted";
                      return nullptr;
                  });
    auto first = bus.Subscribe([](DeviceEvent, const DeviceInfo&) {});
    auto second = bus.Subscribe([](DeviceEvent, const DeviceInfo&) {});
    EXPECT_TRUE(first.active());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(bus.MonitorError(), "netlink: Operation not permitted");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "no hot-plug notices for hidraw devices: netlink: Operation not permitted");
    problems.Reset();
    ReportProblem("after the listener left");
    EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace ohmwise::platform::hid
