#pragma once
// The real main window on a virtual bus of its own, with a CP2110 cable and
// a stand-in meter whose received frames are recorded: the frames the meter
// gets and what the person sees, side by side.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/uMain.h"
#include "control/ui/EditItems.h"
#include "control/ui/MeterMemory.h"
#include "control/ui/RibbonBar.h"
#include "control/ui/ValueCommands.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/FrameRecorder.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::app::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(std::string_view text) {
    std::istringstream in{std::string(text)};
    Bytes bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// A meter whose answers can be cut off while it still hears everything.
class MutableLink : public sim::MeterLink {
public:
    explicit MutableLink(std::shared_ptr<sim::MeterLink> meter) : meter_(std::move(meter)) {}
    uint32_t BaudRate() const override { return meter_->BaudRate(); }
    void Receive(std::span<const uint8_t> bytes) override { meter_->Receive(bytes); }
    std::vector<uint8_t> Transmit(sim::SimClock::time_point now) override {
        std::vector<uint8_t> out = meter_->Transmit(now);
        if (mute) out.clear();
        return out;
    }
    std::atomic<bool> mute{false};

private:
    std::shared_ptr<sim::MeterLink> meter_;
};

// Readings whose main value is their 1-based number, so their order shows.
inline std::vector<sim::Reading> NumberedReadings(size_t count) {
    std::vector<sim::Reading> readings(count);
    for (size_t i = 0; i < count; ++i) {
        readings[i].measureCode = 0x02;
        readings[i].rangeCode = 4;
        readings[i].main = {float(i + 1), 0, sim::ValueState::Number, 0};
    }
    return readings;
}

// A settings folder of the test's own: the window tests run in parallel
// processes, and each window writes its settings when it closes.
class SettingsFileScope {
public:
    SettingsFileScope() {
        char pattern[] = "/tmp/ohmwise-settings-XXXXXX";
        folder_ = std::string(::mkdtemp(pattern)) + "/";
        path_ = std::filesystem::path(folder_) / "SystemIni" / "sys.ini";
    }
    ~SettingsFileScope() { std::filesystem::remove_all(folder_); }
    const std::string& Folder() const { return folder_; }
    std::string Read() const { return support::ReadFile(path_); }
    void Write(const std::string& text) const {
        std::filesystem::create_directories(path_.parent_path());
        EXPECT_TRUE(support::WriteFile(path_, text)) << path_;
    }

private:
    std::string folder_;
    std::filesystem::path path_;
};

// A window's options in `language`, with `settings` for its settings folder.
inline WindowOptions OptionsWithSettings(const SettingsFileScope& settings,
                                         const QString& language) {
    WindowOptions options;
    options.language = language;
    control::AppFolders folders =
        control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString());
    folders.settingsFolder = settings.Folder();
    options.folders = folders;
    return options;
}

// The five numeric edit items of the ribbon, with the tab each sits on.
struct RibbonEdit {
    const char* tab;
    const char* item;
};
inline constexpr RibbonEdit kRibbonEdits[] = {
    {"tabRelative_ValueSet", "cxedtRelValue"}, {"dxRibbon1Tab1", "cxBarEditItem1"},
    {"dxRibbon1Tab1", "cxBarEditItem2"},       {"dxtabReadDelete", "cxEdtReadIndex"},
    {"dxtabReadDelete", "cxEdtDelIndex"},
};

// The cable a window test plugs: none, or one of the two bridge chips.
enum class Cable { None, Cp2110, Brisk };

// "Cp2110", "Brisk" or "None" as the test's name.
inline std::string CableName(const ::testing::TestParamInfo<Cable>& info) {
    return info.param == Cable::Brisk ? "Brisk" : info.param == Cable::Cp2110 ? "Cp2110" : "None";
}

class MeterWindow : public ::testing::Test {
protected:
    MeterWindow() {
        QApplication::setApplicationName("Orvel DM");
        previous_ = platform::hid::InstallBus(bus_);
    }
    ~MeterWindow() override {
        window_.reset();
        if (cable_) cable_->Unplug();
        cable_.reset();
        if (brisk_) brisk_->Unplug();
        brisk_.reset();
        platform::hid::InstallBus(previous_);
    }

    // Plugs the cable (`cable`) with a meter holding `stored` readings; the
    // window comes up without connecting.
    void Start(size_t stored = 0, sim::StandInMeterOptions options = {}) {
        options.wallClock = [] {
            using namespace std::chrono;
            return local_days{2024y / March / 15} + 13h + 45min + 30s;
        };
        meter_ = std::make_shared<sim::StandInMeter>(options);
        if (!preload.empty()) {
            meter_->Preload(preload);
        } else if (stored > 0) {
            meter_->Preload(NumberedReadings(stored));
        }
        recorder_ = std::make_shared<sim::FrameRecorder>(meter_);
        link_ = std::make_shared<MutableLink>(recorder_);
        if (cable == Cable::Brisk) {
            sim::chips::VirtualBrisk::Options chip;
            chip.path = "vhid:meter-control-brisk";
            brisk_ = std::make_unique<sim::chips::VirtualBrisk>(link_, chip);
            ASSERT_TRUE(brisk_->Plug(*bus_));
        } else {
            sim::chips::VirtualCp2110::Options chip;
            chip.path = "vhid:meter-control";
            cable_ = std::make_unique<sim::chips::VirtualCp2110>(link_, chip);
            ASSERT_TRUE(cable_->Plug(*bus_));
        }
        app::WindowOptions windowOptions;
        // The status texts and dialog captions checked here are the Russian file's.
        windowOptions.language = language;
        windowOptions.debug = debugWindow;
        control::AppFolders folders =
            control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString());
        folders.settingsFolder = settingsFile.Folder();
        windowOptions.folders = folders;
        window_ = std::make_unique<ConsoleWindow>(windowOptions);
        window_->show();
    }

    // "Conn", pauses the stream, clears the table and reads record `index`
    // back: the LCD and the table's one row show it.
    void ReadBackRecord(int index, size_t held) {
        Connect();
        ClickToolbar("btnCurentData");
        ProcessFor(std::chrono::milliseconds(300));
        ClickToolbar("spBtnClearGrid");
        QueryCount(QString::number(held));
        const qsizetype before = window().DM().cdsRecords.RowCount();
        Type("dxtabReadDelete", "cxEdtReadIndex", QString::number(index));
        Click("dxtabReadDelete", "btnReadIndex");
        ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() > before; }));
    }

    // "Conn", then the first live reading.
    void Connect() {
        window().actConnExecute();
        ASSERT_EQ(window().StatusText(0), "Connected");
        ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() > 0; }));
    }

    ConsoleWindow& window() { return *window_; }
    control::ui::EditItems& editItems() { return window_->Edits(); }
    control::ui::ValueCommands& values() { return window_->Values(); }
    control::ui::MeterMemory& memory() { return window_->Memory(); }
    control::ui::RibbonBar& ribbon() {
        return *window_->findChild<control::ui::RibbonBar*>("dxRibbon1");
    }

    // What the person does: bring the item's tab up, then click or type.
    void ShowTabOf(const char* tab) { ribbon().SetCurrentTab(ribbon().TabIndex(tab)); }
    void Click(const char* tab, const char* button) {
        ShowTabOf(tab);
        QAbstractButton* widget = ribbon().Button(button);
        ASSERT_NE(widget, nullptr) << button;
        widget->click();
    }
    void ClickToolbar(const char* button) {
        auto* widget = window_->findChild<QAbstractButton*>(button);
        ASSERT_NE(widget, nullptr) << button;
        widget->click();
    }
    QLineEdit* Editor(const char* item) { return ribbon().Editor(item); }
    // Clears the item and types `keys` into it, key by key, without Enter.
    void Type(const char* tab, const char* item, const QString& keys) {
        ShowTabOf(tab);
        QLineEdit* editor = Editor(item);
        ASSERT_NE(editor, nullptr) << item;
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, keys);
    }

    // The frames the meter received since the last call.
    std::vector<Bytes> TakeFrames() {
        std::vector<Bytes> frames = recorder_->Frames();
        recorder_->Clear();
        return frames;
    }
    // The frames with this command code the meter received so far.
    std::vector<Bytes> FramesWithCode(uint8_t code) const {
        std::vector<Bytes> found;
        for (const Bytes& frame : recorder_->Frames()) {
            if (frame.size() > 4 && frame[4] == code) found.push_back(frame);
        }
        return found;
    }
    bool LcdVisible(const char* name) { return window().Lcd().Find(name).Visible(); }
    QString Count() { return Editor("barEditDataCount")->text(); }

    // "Query Data Count" and its answer in the "Count:" field.
    void QueryCount(const QString& expected) {
        Click("dxtabReadDelete", "btnQueryDataCount");
        ASSERT_TRUE(WaitUntil([&] { return Count() == expected; })) << Count().toStdString();
    }

    SettingsFileScope settingsFile;
    bool debugWindow = false;           // Start() opens the debug information window too
    QString language = "ru_RU";         // the language file Start() gives the window
    std::vector<sim::Reading> preload;  // the meter's memory at Start(), over `stored`
    Cable cable = Cable::Cp2110;        // Start() plugs Cp2110 or Brisk, never none
    platform::dialogs::ScriptedDialogs dialogs;
    std::shared_ptr<platform::hid::VirtualHidBus> bus_ =
        std::make_shared<platform::hid::VirtualHidBus>();
    std::shared_ptr<sim::StandInMeter> meter_;
    std::shared_ptr<sim::FrameRecorder> recorder_;
    std::shared_ptr<MutableLink> link_;
    std::unique_ptr<sim::chips::VirtualCp2110> cable_;
    std::unique_ptr<sim::chips::VirtualBrisk> brisk_;

private:
    std::shared_ptr<platform::hid::HidBus> previous_;
    std::unique_ptr<ConsoleWindow> window_;
};

}  // namespace ohmwise::app::testing
