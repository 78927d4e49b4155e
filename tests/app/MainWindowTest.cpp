// The real main window, offscreen: connecting without a cable, the demo
// cable and meter streaming into the panel, the grid and the chart, the
// function buttons, the dial-position rule, pulling the cable, and the
// language file.
#include <QAbstractButton>
#include <QApplication>
#include <QMetaProperty>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/LaunchOptions.h"
#include "app/uMain.h"
#include "control/ui/RibbonBar.h"
#include "i18n/uLangIni.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/HidBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/EventLoop.h"

namespace {

using namespace ohmwise;
using platform::dialogs::ScriptedDialogs;

using ohmwise::test_support::ProcessUntil;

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

// Every object of the window that shows a caption has its text in the
// language file, so nothing stays English in the Russian console.
TEST_F(MainWindow, TheLanguageFileCoversEveryCaptionedComponent) {
    TMainFrm window;
    const i18n::TLangIniObj translator(QCoreApplication::applicationDirPath() + "/Language/ru_RU.ini");
    // Meter symbols whose design caption is a drawn symbol, not a word, and
    // the page-number text, which comes from the "Text" section's format.
    const QStringList symbols = {"lblPower", "lblFMQ", "ChartTool2Text"};
    QStringList missing;
    for (QObject* component : i18n::CollectComponents(&window)) {
        const QString name = component->objectName();
        if (name.isEmpty() || name.startsWith("qt_") || symbols.contains(name)) continue;
        const QMetaObject* meta = component->metaObject();
        const bool captioned = meta->indexOfProperty("text") >= 0 || meta->indexOfProperty("title") >= 0;
        if (!captioned) continue;
        const QString text = meta->property(meta->indexOfProperty(
                                 meta->indexOfProperty("text") >= 0 ? "text" : "title"))
                                 .read(component)
                                 .toString();
        if (text.isEmpty()) continue;  // shows nothing, so nothing to translate
        if (translator.GetTranslateStr("MainFrm", name).isEmpty()) missing << name;
    }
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
