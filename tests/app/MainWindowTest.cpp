// The real main window, offscreen: connecting without a cable, the demo
// cable and meter streaming into the panel, the grid and the chart, the
// function buttons, the dial-position rule, pulling the cable, and the
// language file.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QMetaProperty>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/LaunchOptions.h"
#include "app/uMain.h"
#include "control/ui/RibbonBar.h"
#include "i18n/uLangIni.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/HidBus.h"
#include "platform/ini/IniFile.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/brisk/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "transport/frmDeviceSelect.h"

namespace {

using namespace ohmwise;
using platform::dialogs::ScriptedDialogs;
using app::testing::ProcessUntil;

QString LcdText(TMainFrm& window, const char* name) {
    return QString::fromStdString(window.Lcd().Find(name).Caption());
}

template <typename T>
T* Child(QObject& window, const char* name) {
    return window.findChild<T*>(name);
}

// A window on a bus of our own: nothing but what the test plugs in.
class MainWindow : public ::testing::Test {
protected:
    MainWindow() {
        QApplication::setApplicationName("Orvel DM");
        previous_ = platform::hid::InstallBus(std::make_shared<platform::hid::VirtualHidBus>());
    }
    ~MainWindow() override { platform::hid::InstallBus(previous_); }

    ScriptedDialogs dialogs;

private:
    std::shared_ptr<platform::hid::HidBus> previous_;
};

TEST_F(MainWindow, ConnectingWithoutACableShowsTheFailureMessage) {
    TMainFrm window;
    window.show();
    window.actConnExecute();
    ASSERT_EQ(dialogs.informations.size(), 1u);
    EXPECT_FALSE(window.Translate("Message1").isEmpty());
    EXPECT_EQ(dialogs.informations[0], window.Translate("Message1"));
    EXPECT_FALSE(window.FrameTimerActive());
    EXPECT_EQ(window.StatusText(0), "");
    EXPECT_EQ(LcdText(window, "lblMainValue"), "-.----");
    EXPECT_EQ(window.windowTitle(), "Orvel DM      ");
}

TEST_F(MainWindow, TheLanguageFileTranslatesTheWindowAndTheTextSection) {
    TMainFrm window;
    auto* conn = Child<QAbstractButton>(window, "btnConn");
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->text(), "Подключить");
    EXPECT_EQ(conn->toolTip(), "Подключить");
    EXPECT_EQ(window.Translate("cht2.ChartTool2.Format"), "Страница %d из %d");
    EXPECT_EQ(window.Translate("NoSuchKey"), "");
}

// The blanks at either end of a text: designed captions are padded on
// purpose (tab captions, the hold symbol " H "), and a translation keeps the
// padding (the file quotes such values; the reader trims unquoted ones).
QString Padding(const QString& text) {
    qsizetype lead = 0;
    while (lead < text.size() && text[lead] == ' ') ++lead;
    qsizetype trail = 0;
    while (trail < text.size() - lead && text[text.size() - 1 - trail] == ' ') ++trail;
    return QString("%1+%2").arg(lead).arg(trail);
}

QString DesignedCaption(QObject* component) {
    const QMetaObject* meta = component->metaObject();
    const int text = meta->indexOfProperty("text");
    const int index = text >= 0 ? text : meta->indexOfProperty("title");
    return index < 0 ? QString() : meta->property(index).read(component).toString();
}

// Every object of the window that shows a caption has its text in every
// language file, with the designed blanks, so nothing stays English in the
// Russian console and no padded caption loses its room.
TEST_F(MainWindow, EveryLanguageFileCoversEveryCaptionedComponentWithItsBlanks) {
    app::WindowOptions designed;
    designed.language = "designed";  // no such file: the window keeps its designed texts
    designed.warn = [](const QString&) {};
    TMainFrm window(nullptr, designed);
    // Meter symbols whose design caption is a drawn symbol, not a word, and
    // the page-number text, which comes from the "Text" section's format.
    const QStringList symbols = {"lblPower", "lblFMQ", "ChartTool2Text"};
    for (const char* language : {"ru_RU", "en_US"}) {
        const i18n::TLangIniObj translator(QCoreApplication::applicationDirPath() + "/Language/" +
                                           language + ".ini");
        QStringList missing, padding;
        for (QObject* component : i18n::CollectComponents(&window)) {
            const QString name = component->objectName();
            if (name.isEmpty() || name.startsWith("qt_") || symbols.contains(name)) continue;
            const QString caption = DesignedCaption(component);
            if (caption.isEmpty()) continue;  // shows nothing, so nothing to translate
            const QString text = translator.GetTranslateStr("MainFrm", name);
            if (text.isEmpty()) {
                missing << name + "=\"" + caption + "\"";
            } else if (Padding(text) != Padding(caption)) {
                padding << name + " \"" + caption + "\" \"" + text + "\"";
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << language << " lacks\n" << missing.join("\n").toStdString();
        EXPECT_TRUE(padding.isEmpty()) << language << " pads differently: "
                                       << padding.join(", ").toStdString();
    }
}

// Every text the Russian file gives (section "Text", the window, the
// dialogs) has its English text too, so a key added for one language and
// not the other shows up here.
TEST_F(MainWindow, TheEnglishFileHasEveryKeyOfTheRussianOne) {
    const QString folder = QCoreApplication::applicationDirPath() + "/Language/";
    const auto russian = platform::ini::IniFile((folder + "ru_RU.ini").toStdString()).Load();
    const i18n::TLangIniObj english(folder + "en_US.ini");
    QStringList missing;
    int keys = 0;
    for (const std::string& section : russian.SectionNames()) {
        for (const std::string& key : russian.KeyNames(section)) {
            if (russian.Find(section, key).value_or("").empty()) continue;
            ++keys;
            const QString where = QString::fromStdString(section + "." + key);
            if (english.GetTranslateStr(QString::fromStdString(section), QString::fromStdString(key))
                    .isEmpty()) {
                missing << where;
            }
        }
    }
    EXPECT_GT(keys, 150);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

class DemoWindow : public MainWindow {
protected:
    DemoWindow() {
        app::LaunchOptions options;
        options.demo = true;
        devices_ = app::VirtualDevices::Install(options);
        window_ = std::make_unique<TMainFrm>();
        window_->show();
    }
    ~DemoWindow() override {
        window_.reset();
        devices_.reset();
    }

    TMainFrm& window() { return *window_; }
    sim::chips::VirtualCp2110& Cable() { return *devices_->DemoCable(); }

    bool ConnectAndStream(int rows) {
        window().actConnExecute();
        return ProcessUntil([&] { return window().DM().cdsRecords.RowCount() >= rows; });
    }

    std::unique_ptr<app::VirtualDevices> devices_;

private:
    std::unique_ptr<TMainFrm> window_;
};

TEST_F(DemoWindow, ConnectFillsThePanelTheGridAndTheChart) {
    ASSERT_TRUE(ConnectAndStream(3));
    EXPECT_TRUE(dialogs.informations.empty());
    EXPECT_EQ(window().StatusText(0), "Connected");
    EXPECT_TRUE(window().FrameTimerActive());
    const QString reading = LcdText(window(), "lblMainValue");
    EXPECT_NE(reading, "-.----");
    EXPECT_FALSE(reading.isEmpty());
    EXPECT_GE(window().Series2().Count(), 3);
    // The widget shows what the model says.
    auto* shown = window().findChild<QWidget*>("lblMainValue");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->accessibleName(), "Main reading");
}

TEST_F(DemoWindow, AFunctionButtonSendsItsFrameAndTheMeterSwitches) {
    ASSERT_TRUE(ConnectAndStream(1));
    EXPECT_EQ(window().Core().FMeasure_Code, 0x02);  // the demo meter starts on V DC
    auto* ribbon = window().findChild<control::ui::RibbonBar*>("dxRibbon1");
    ASSERT_NE(ribbon, nullptr);
    auto* acdc = ribbon->Button("DP3_VADC");
    ASSERT_NE(acdc, nullptr);
    ASSERT_TRUE(acdc->isEnabled());
    acdc->click();
    ASSERT_TRUE(ProcessUntil([&] { return window().Core().FMeasure_Code == 0x04; }));
}

TEST_F(DemoWindow, TheDialPositionEnablesOnlyItsGroupInBoldRed) {
    ASSERT_TRUE(ConnectAndStream(1));
    auto* ribbon = window().findChild<control::ui::RibbonBar*>("dxRibbon1");
    ASSERT_NE(ribbon, nullptr);
    ASSERT_EQ(window().Core().FDP_Code, 3);
    for (const auto& button : window().Ribbon().FunctionButtons()) {
        auto* widget = ribbon->Button(QString::fromUtf8(button.Name().data(),
                                                        static_cast<qsizetype>(button.Name().size())));
        ASSERT_NE(widget, nullptr);
        const bool inGroup = button.Tag() == 30;
        EXPECT_EQ(widget->isEnabled(), inGroup) << button.Name();
        EXPECT_EQ(widget->font().bold(), inGroup) << button.Name();
        if (inGroup) {
            EXPECT_EQ(widget->palette().color(QPalette::ButtonText), QColor(Qt::red));
        }
    }
}

TEST_F(DemoWindow, PullingTheCableKeepsTheReadingAndConnectWorksAfterReplugging) {
    ASSERT_TRUE(ConnectAndStream(2));
    ProcessUntil([] { return false; }, std::chrono::milliseconds(200));
    Cable().Unplug();
    ASSERT_TRUE(ProcessUntil([&] { return window().StatusText(0) == "DisConnected"; }));
    const QString kept = LcdText(window(), "lblMainValue");
    EXPECT_NE(kept, "-.----");
    ProcessUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(LcdText(window(), "lblMainValue"), kept);
    EXPECT_TRUE(dialogs.informations.empty());

    ASSERT_TRUE(Cable().Plug(devices_->Bus()));
    const auto rows = window().DM().cdsRecords.RowCount();
    window().actConnExecute();
    EXPECT_EQ(window().StatusText(0), "Connected");
    ASSERT_TRUE(ProcessUntil([&] { return window().DM().cdsRecords.RowCount() > rows; }));
}

}  // namespace

namespace {

// The console with a Brisk cable, as a person uses it: "Conn", a reading on
// the LCD, the cable pulled and plugged in again. In process, and with the
// chip served over the virtual-bus socket by another party.
class BriskWindow : public MainWindow {
protected:
    void Start(bool overSocket) {
        app::LaunchOptions options;
        options.demo = true;
        options.demoCables = app::DemoCables::Brisk;
        if (overSocket) {
            socketPath_ = "/tmp/ohmwise-brisk-" + std::to_string(::getpid()) + ".sock";
            options.demo = false;
            options.virtualBusSocket = socketPath_;
        }
        devices_ = app::VirtualDevices::Install(options);
        window_ = std::make_unique<TMainFrm>();
        window_->show();
    }
    ~BriskWindow() override {
        window_.reset();
        devices_.reset();
    }

    TMainFrm& window() { return *window_; }

    std::unique_ptr<app::VirtualDevices> devices_;
    std::unique_ptr<TMainFrm> window_;
    std::string socketPath_;
};

TEST_F(BriskWindow, ConnectReadingPullAndReplug) {
    Start(false);
    sim::brisk::VirtualBrisk& cable = *devices_->DemoBrisk();
    window().actConnExecute();
    ASSERT_TRUE(ProcessUntil([&] { return window().DM().cdsRecords.RowCount() >= 2; }));
    EXPECT_TRUE(dialogs.informations.empty());
    EXPECT_EQ(window().StatusText(0), "Connected");
    EXPECT_EQ(window().DeviceSelector1().ActiveDevice().Model, transport::TDeviceModel::DMBrisk);
    const QString reading = LcdText(window(), "lblMainValue");
    EXPECT_NE(reading, "-.----");
    EXPECT_FALSE(reading.isEmpty());

    cable.Unplug();
    ASSERT_TRUE(ProcessUntil([&] { return window().StatusText(0) == "DisConnected"; }));
    EXPECT_NE(LcdText(window(), "lblMainValue"), "-.----");  // the last reading stays

    ASSERT_TRUE(cable.Plug(devices_->Bus()));
    const auto rows = window().DM().cdsRecords.RowCount();
    window().actConnExecute();
    EXPECT_EQ(window().StatusText(0), "Connected");
    ASSERT_TRUE(ProcessUntil([&] { return window().DM().cdsRecords.RowCount() > rows; }));
}

TEST_F(BriskWindow, BothDemoCablesAskWhichOneAndBriskIsOffered) {
    app::LaunchOptions options;
    options.demo = true;
    options.demoCables = app::DemoCables::Both;
    devices_ = app::VirtualDevices::Install(options);
    ASSERT_NE(devices_->DemoBrisk(), nullptr);
    ASSERT_NE(devices_->DemoCable(), nullptr);
    window_ = std::make_unique<TMainFrm>();
    window_->show();
    bool modelEnabled = false;
    int modelIndex = -1;
    QString offered;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& form = static_cast<transport::TFormDeviceSelect&>(dialog);
        modelEnabled = form.cbbModel->isEnabled();
        modelIndex = form.cbbModel->currentIndex();
        offered = form.cbbDevs->currentText();
        form.btnOK->click();
        return dialog.result();
    });
    window().actConnExecute();
    EXPECT_TRUE(modelEnabled);
    EXPECT_EQ(modelIndex, 0);
    EXPECT_EQ(offered, "VHID:DEMO-BRISK");
    EXPECT_TRUE(dialogs.informations.empty());
    EXPECT_EQ(window().DeviceSelector1().ActiveDevice().Model, transport::TDeviceModel::DMBrisk);
    ASSERT_TRUE(ProcessUntil([&] { return window().DM().cdsRecords.RowCount() >= 1; }));
}

TEST_F(BriskWindow, DisConnResetsTheLcdAndConnWhileConnectedResetsOnlyTheCounters) {
    Start(false);
    window().actConnExecute();
    ASSERT_TRUE(ProcessUntil([&] { return window().DM().cdsRecords.RowCount() >= 2; }));
    auto* conn = Child<QAbstractButton>(window(), "btnConn");
    auto* disConn = Child<QAbstractButton>(window(), "btnDisConn");
    ASSERT_NE(conn, nullptr);
    ASSERT_NE(disConn, nullptr);

    // "Conn" again: the cable stays open, only the three counters start over.
    window().Core().FRecivecount = 7;
    window().Core().FAnalySisCount = 8;
    window().Core().FNo_AnalySisCount = 9;
    conn->click();
    EXPECT_EQ(window().Core().FRecivecount, 0);
    EXPECT_EQ(window().Core().FAnalySisCount, 0);
    EXPECT_EQ(window().Core().FNo_AnalySisCount, 0);
    EXPECT_TRUE(window().DeviceSelector1().Actived());
    EXPECT_EQ(window().StatusText(0), "Connected");
    EXPECT_NE(LcdText(window(), "lblMainValue"), "-.----") << "the LCD is not reset by Conn";

    disConn->click();
    EXPECT_FALSE(window().DeviceSelector1().Actived());
    EXPECT_EQ(window().StatusText(0), "DisConnected");
    EXPECT_EQ(LcdText(window(), "lblMainValue"), "-.----");
}

}  // namespace
