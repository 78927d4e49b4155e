// The console's object graph without a window: it opens a cable, streams
// readings into its models and tears down while the meter still streams.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>

#include "app/Console.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MeterControlFixture.h"

namespace {

using namespace ohmwise;
using app::testing::WaitUntil;

struct Cable {
    const char* name;
    // Plugs a cable with the stand-in meter into `bus`; the returned object
    // unplugs it when it goes.
    std::function<std::shared_ptr<void>(platform::hid::VirtualHidBus& bus)> plug;
};

template <typename Chip>
std::shared_ptr<void> PlugChip(platform::hid::VirtualHidBus& bus, const char* path) {
    typename Chip::Options options;
    options.path = path;
    auto chip = std::make_shared<Chip>(std::make_shared<sim::StandInMeter>(), options);
    EXPECT_TRUE(chip->Plug(bus));
    return std::shared_ptr<void>(chip.get(), [chip](void*) { chip->Unplug(); });
}

const Cable kCables[] = {
    {"cp2110", [](auto& bus) { return PlugChip<sim::chips::VirtualCp2110>(bus, "vhid:console-cp2110"); }},
    {"brisk", [](auto& bus) { return PlugChip<sim::chips::VirtualBrisk>(bus, "vhid:console-brisk"); }},
};

TEST(ConsoleWithoutAWindow, StreamsIntoItsModelsAndTearsDownWhileStreaming) {
    for (const Cable& cable : kCables) {
        SCOPED_TRACE(cable.name);
        app::testing::SettingsFileScope settings;
        app::WindowOptions options;
        control::AppFolders folders =
            control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString());
        folders.settingsFolder = settings.Folder();
        options.folders = folders;
        auto bus = std::make_shared<platform::hid::VirtualHidBus>();
        const auto previous = platform::hid::InstallBus(bus);
        const auto plugged = cable.plug(*bus);
        platform::dialogs::ScriptedDialogs dialogs;
        {
            app::Console console(options);
            ASSERT_TRUE(console.Connect());
            EXPECT_EQ(console.StatusText(0), "Connected");
            ASSERT_TRUE(WaitUntil([&] { return console.DM().cdsRecords.RowCount() >= 3; }));
            EXPECT_EQ(console.Series2().Count(), console.DM().cdsRecords.RowCount());
            EXPECT_FALSE(console.Lcd().lblMainValue.Caption().empty());
        }
        // The first console closed its journal cleanly: the next asks nothing.
        {
            app::Console next(options);
            EXPECT_TRUE(dialogs.questions.empty());
        }
        EXPECT_TRUE(dialogs.informations.empty());
        platform::hid::InstallBus(previous);
    }
}

}  // namespace
