/*
 * Sets up a window test per cable parameter: the constructor swaps in a fresh process bus, plugs
 * in the chosen chip, then builds and shows the window. Tests then drive the window through its
 * widgets, found by object name or type. The destructor undoes this in reverse, so the earlier bus
 * is back for whatever runs next.
 */
#pragma once
// The real window on a bus of the test's own, with one demo cable (or none)
// and a stand-in meter behind it, and settings in a folder of its own.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "app/uMain.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "records/ui/RecordGridArea.h"
#include "chart/TrendChartView.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MeterControlFixture.h"

namespace ohmwise::app::testing {

class CableWindow : public ::testing::TestWithParam<Cable> {
protected:
    CableWindow() {
        QApplication::setApplicationName("Orvel DM");
        previous_ = platform::hid::InstallBus(bus_);
        auto meter = std::make_shared<sim::StandInMeter>();
        if (GetParam() == Cable::Cp2110) {
            cp2110_ = std::make_unique<sim::chips::VirtualCp2110>(meter);
            // EXPECT, not ASSERT: a fatal assertion returns from its function, which a constructor
            // does not allow.
            EXPECT_TRUE(cp2110_->Plug(*bus_));
        } else if (GetParam() == Cable::Brisk) {
            brisk_ = std::make_unique<sim::chips::VirtualBrisk>(meter);
            EXPECT_TRUE(brisk_->Plug(*bus_));
        }
        // Built after the bus and cable are in place, and before the test body runs, so answers a
        // test scripts in `dialogs` come too late for anything asked here.
        window_ = std::make_unique<ConsoleWindow>(Options());
        window_->show();
    }

    // The window's options: the Russian file (the column titles and messages
    // checked here are its), the settings in the test's own folder.
    WindowOptions Options() const {
        WindowOptions options;
        options.language = "ru_RU";
        control::AppFolders folders =
            control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString());
        // Only the settings folder is replaced; the other folders stay as located from the
        // executable's directory.
        folders.settingsFolder = settingsFile.Folder();
        options.folders = folders;
        return options;
    }
    ~CableWindow() override {
        // Members outlive the destructor's body, so without this reset the window would still
        // exist while its cable is unplugged and the bus replaced.
        window_.reset();
        if (cp2110_) cp2110_->Unplug();
        if (brisk_) brisk_->Unplug();
        platform::hid::InstallBus(previous_);
    }

    ConsoleWindow& window() { return *window_; }
    records::RecordTable& Table() { return window().DM().cdsRecords; }
    records::ui::RecordGridArea& Grids() {
        return *window().findChild<records::ui::RecordGridArea*>("pnlGrid");
    }
    chart::TrendChartView& Chart() {
        return *window().findChild<chart::TrendChartView*>();
    }
    void Click(const char* button) {
        auto* widget = window().findChild<QAbstractButton*>(button);
        // A missing button fails the test but returns from Click only; the calling test goes on.
        ASSERT_NE(widget, nullptr) << button;
        widget->click();
    }

    SettingsFileScope settingsFile;
    platform::dialogs::ScriptedDialogs dialogs;
    QTemporaryDir dir_;
    // Initialized here so that it exists before the constructor's body installs it.
    std::shared_ptr<platform::hid::VirtualHidBus> bus_ =
        std::make_shared<platform::hid::VirtualHidBus>();

private:
    std::shared_ptr<platform::hid::HidBus> previous_;
    std::unique_ptr<sim::chips::VirtualCp2110> cp2110_;
    std::unique_ptr<sim::chips::VirtualBrisk> brisk_;
    std::unique_ptr<ConsoleWindow> window_;
};

}  // namespace ohmwise::app::testing
