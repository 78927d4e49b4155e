// The real main window, offscreen: connecting without a cable, the demo
// cable and meter streaming into the panel, the grid and the chart, the
// function buttons, the dial-position rule, pulling the cable, and the
// language file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMetaProperty>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/uMain.h"
#include "control/ui/RibbonBar.h"
#include "i18n/uLangIni.h"
#include "launch/LaunchOptions.h"
#include "launch/VirtualDevices.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/CompositeHidBus.h"
#include "platform/hid/HidrawBus.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "platform/ini/IniFile.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RowWindow.h"
#include "chart/TrendChartView.h"
#include "sim/SocketPeer.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/PaintPasses.h"
#include "tests/support/PaintedArea.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/SocketCables.h"
#include "transport/ui/frmDeviceSelect.h"

namespace {

using namespace ohmwise;
using app::testing::ProcessFor;
using app::testing::WaitUntil;
using ohmwise::app::testing::ConsoleWindow;
using platform::dialogs::ScriptedDialogs;

QString LcdText(ConsoleWindow& window, const char* name) {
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
    ConsoleWindow window;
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

// Settings that cannot be written: Close says so in one box while the
// window is still there to show it, and the console then ends.
TEST_F(MainWindow, CloseWithSettingsThatCannotBeSavedShowsOneBoxAndEnds) {
    const QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    // A file where the folder "SystemIni" belongs: no sys.ini can be made
    // there, also for root.
    ASSERT_TRUE(QFile(settings.filePath("SystemIni")).open(QIODevice::WriteOnly));
    app::WindowOptions options;
    options.folders =
        control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString());
    options.folders->settingsFolder = settings.path().toStdString() + "/";
    const QString file = settings.filePath("SystemIni/sys.ini");
    {
        ConsoleWindow window(options);
        window.show();
        auto* close = Child<QAbstractButton>(window, "btnClose");
        ASSERT_NE(close, nullptr);
        QTimer patience;
        patience.setSingleShot(true);
        bool waitedOut = false;
        QObject::connect(&patience, &QTimer::timeout, [&] {
            waitedOut = true;
            QCoreApplication::exit(1);
        });
        patience.start(5000);
        QTimer::singleShot(0, close, &QAbstractButton::click);
        // The last window closed ends the application's event loop.
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(waitedOut) << "the console goes on after Close";
        EXPECT_FALSE(window.isVisible());
        ASSERT_EQ(dialogs.informations.size(), 1u);
        EXPECT_TRUE(dialogs.informations[0].contains(file))
            << dialogs.informations[0].toStdString();
    }
    EXPECT_EQ(dialogs.informations.size(), 1u) << "the console's end asked again";
}

TEST_F(MainWindow, TheLanguageFileTranslatesTheWindowAndTheTextSection) {
    app::WindowOptions russian;
    russian.language = "ru_RU";
    ConsoleWindow window(russian);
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
    ConsoleWindow window(designed);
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
        EXPECT_TRUE(missing.isEmpty()) << language << " lacks\n"
                                       << missing.join("\n").toStdString();
        EXPECT_TRUE(padding.isEmpty())
            << language << " pads differently: " << padding.join(", ").toStdString();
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
            if (english
                    .GetTranslateStr(QString::fromStdString(section), QString::fromStdString(key))
                    .isEmpty()) {
                missing << where;
            }
        }
    }
    EXPECT_GT(keys, 150);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

// The debug output as a test sees it: the lines of the frame-assembly log.
struct RecordingDebugView : link::DebugView {
    std::vector<std::string> mmo2;
    void mmo1SetLines(const std::vector<std::string>&) override {}
    void mmo2Add(const std::string& line) override { mmo2.push_back(line); }
    void mmo3Add(const std::string&) override {}
    void mmo4SetLines(const std::vector<std::string>&) override {}
    void mmo5Add(const std::string&) override {}
    void stat1SetPanel(int, const std::string&) override {}
    void stat2SetPanel(int, const std::string&) override {}
};

// Real cables beside the demo's, but the system refuses the hot-plug
// monitor: "Conn" still works, and the debug output says in one line that
// unplugs of real cables will go unnoticed until a read fails.
TEST_F(MainWindow, AHotPlugMonitorThatCannotStartShowsInTheDebugOutput) {
    namespace hid = platform::hid;
    auto virtualBus = std::make_shared<hid::VirtualHidBus>();
    auto hidraw = std::make_shared<hid::HidrawBus>(
        hid::SysfsRoots{"/nonexistent/sys", "/nonexistent/dev"},
        [](hid::UdevMonitor::Handler, std::string* error) -> std::unique_ptr<hid::UdevMonitor> {
            *error = "netlink: Operation not permitted";
            return nullptr;
        });
    const auto before = hid::InstallBus(std::make_shared<hid::CompositeHidBus>(
        std::vector<std::shared_ptr<hid::HidBus>>{virtualBus, hidraw}));
    {
        sim::chips::VirtualCp2110 cable(std::make_shared<sim::StandInMeter>());
        ASSERT_TRUE(cable.Plug(*virtualBus));
        ConsoleWindow window;
        RecordingDebugView debug;
        window.Debug().view = &debug;
        window.show();
        window.actConnExecute();
        EXPECT_EQ(window.StatusText(0), "Connected");
        const std::string line =
            "no hot-plug notices for hidraw devices: netlink: Operation not permitted";
        auto count = [&] { return std::count(debug.mmo2.begin(), debug.mmo2.end(), line); };
        ASSERT_TRUE(WaitUntil([&] { return count() > 0; }));
        // A second cable session subscribes again; the problem is told once.
        window.actDisConnExecute();
        window.actConnExecute();
        ProcessFor(std::chrono::milliseconds(100));
        EXPECT_EQ(count(), 1);
        window.Debug().view = nullptr;
    }
    hid::InstallBus(before);
}

// While readings stream in, the row scroll bar repaints itself alone: the
// window and the panels behind it keep their pixels.
void ExpectTheRowScrollBarPaintsAlone(ConsoleWindow& window) {
    auto* grid = window.findChild<records::ui::RecordGrid*>("DBGridEh1");
    ASSERT_NE(grid, nullptr);
    QScrollBar* bar = grid->RowScrollBar();
    // More rows than the grid shows, so that the bar has a handle to move.
    ASSERT_TRUE(WaitUntil(
        [&] { return window.DM().cdsRecords.RowCount() > grid->Window()->VisibleRows() + 1; }));
    const auto rows = window.DM().cdsRecords.RowCount();
    support::PaintedArea behind(&window);
    support::PaintedArea painted(bar);
    ASSERT_TRUE(WaitUntil([&] { return window.DM().cdsRecords.RowCount() >= rows + 8; }));
    // On a short table the handle shrinks with every row.
    EXPECT_FALSE(painted.region.isEmpty());
    const QRect barInWindow(bar->mapTo(&window, QPoint()), bar->size());
    EXPECT_FALSE(behind.region.intersects(barInWindow));
}

// Dark pixels of the chart's title line as the window's backing store holds
// them (a fresh rendering would not show what the screen shows).
int ChartTitleInk(ConsoleWindow& window) {
    auto* chart = window.findChild<chart::TrendChartView*>();
    if (chart == nullptr) return -1;
    QWidget* viewport = chart;
    const QPoint at = viewport->mapTo(&window, QPoint(0, 0));
    const QImage shot =
        window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), viewport->width(), viewport->height())
            .toImage();
    const QRectF plot = chart->PlotArea();
    const QPoint origin = QPoint(0, 0);
    int ink = 0;
    for (int y = origin.y(); y < origin.y() + static_cast<int>(plot.top()) - 8; ++y) {
        for (int x = origin.x() + static_cast<int>(plot.left());
             x < origin.x() + static_cast<int>(plot.right()); ++x) {
            ink += qGray(shot.pixel(x, y)) < 128;
        }
    }
    return ink;
}

// The chart repaints with every reading; its title must stay on screen.
void ExpectTheChartTitleStaysWhileStreaming(ConsoleWindow& window) {
    ASSERT_FALSE(window.Translate("cht2.Title.Text").isEmpty());
    for (int i = 0; i < 3; ++i) {
        const auto rows = window.DM().cdsRecords.RowCount();
        ASSERT_TRUE(WaitUntil([&] { return window.DM().cdsRecords.RowCount() > rows; }));
        ProcessFor(std::chrono::milliseconds(30));
        EXPECT_GT(ChartTitleInk(window), 50) << "after row " << rows + 1;
    }
}

// Each reading repaints only what it changed (the panel's value, the bar
// graph's band, the new row, the chart's plot and labels): what the screen
// then shows must be what painting the whole window afresh gives. A
// gradient filled from another first column may round a channel one step.
// A sample in which the next reading came in before the look is skipped:
// its repaint may still be on its way.
void ExpectTheScreenMatchesAFreshPaintWhileStreaming(ConsoleWindow& window) {
    const auto rowCount = [&window] { return window.DM().cdsRecords.RowCount(); };
    int compared = 0;
    for (int attempt = 0; attempt < 30 && compared < 3; ++attempt) {
        const auto before = rowCount();
        ASSERT_TRUE(WaitUntil([&] { return rowCount() > before; }));
        const auto arrived = rowCount();
        ProcessFor(std::chrono::milliseconds(60));
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents();
        if (rowCount() != arrived) continue;
        EXPECT_LE(support::LargestChannelDifference(support::ShownOnScreen(window),
                                                    support::PaintedAfresh(window)),
                  1)
            << "after row " << arrived;
        ++compared;
    }
    EXPECT_EQ(compared, 3);
}

// One reading moves the panel's value, the bar graph, the grid's new row and
// the chart's newest point: all of it reaches the screen in one paint pass
// of the window, one flush, not one per widget. Counted while the grid
// fills (its views lay their rows out anew) and once it is full (its rows
// move up).
void ExpectOnePaintPassPerReading(ConsoleWindow& window) {
    const auto rowCount = [&window] { return window.DM().cdsRecords.RowCount(); };
    auto* grid = window.findChild<records::ui::RecordGrid*>("DBGridEh1");
    ASSERT_NE(grid, nullptr);
    const auto first = rowCount();
    ASSERT_LT(first, grid->Window()->VisibleRows());
    ASSERT_TRUE(WaitUntil([&] { return rowCount() > first; }));
    support::PaintPasses passes(&window);
    const auto from = rowCount();
    const auto until = grid->Window()->VisibleRows() + 5;
    ASSERT_TRUE(WaitUntil([&] { return rowCount() >= until; }));
    // The pass of the reading that ended the wait may still be on its way.
    const auto readings = static_cast<int>(rowCount() - from);
    QString widgets;
    for (auto it = passes.PaintsByWidget().begin(); it != passes.PaintsByWidget().end(); ++it)
        widgets += QString(" %1:%2").arg(it.key()).arg(it.value());
    EXPECT_GE(passes.Passes(), readings - 1) << qPrintable(widgets);
    EXPECT_LE(passes.Passes(), readings) << qPrintable(widgets);
    EXPECT_GE(passes.PaintsByWidget().value("lblMainValue"), 1) << qPrintable(widgets);
}

// Minimised or hidden, the window paints nothing while the readings go on
// into the table; shown again, it shows all that came in meanwhile (what
// the screen shows equals a fresh painting of the window).
void ExpectNothingPaintsWhileAway(ConsoleWindow& window) {
    const auto rowCount = [&window] { return window.DM().cdsRecords.RowCount(); };
    for (const bool minimise : {true, false}) {
        SCOPED_TRACE(minimise ? "minimised" : "hidden");
        support::PaintPasses passes(&window);
        if (minimise) {
            window.showMinimized();
        } else {
            window.hide();
        }
        const auto before = rowCount();
        ASSERT_TRUE(WaitUntil([&] { return rowCount() >= before + 5; }));
        EXPECT_EQ(passes.Paints(), 0) << "rows " << before << " to " << rowCount();
        window.showNormal();
        ASSERT_TRUE(WaitUntil([&] { return passes.Paints() > 0; }));
        ExpectTheScreenMatchesAFreshPaintWhileStreaming(window);
    }
}

class DemoWindow : public MainWindow {
protected:
    DemoWindow() {
        launch::LaunchOptions options;
        options.demo = true;
        devices_ = launch::VirtualDevices::Install(options);
        window_ = std::make_unique<ConsoleWindow>();
        window_->show();
    }
    ~DemoWindow() override {
        window_.reset();
        devices_.reset();
    }

    ConsoleWindow& window() { return *window_; }
    sim::chips::VirtualCp2110& Cable() { return *devices_->DemoCable(); }

    bool ConnectAndStream(int rows) {
        window().actConnExecute();
        return WaitUntil([&] { return window().DM().cdsRecords.RowCount() >= rows; });
    }

    std::unique_ptr<launch::VirtualDevices> devices_;

private:
    std::unique_ptr<ConsoleWindow> window_;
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

TEST_F(DemoWindow, StreamingRepaintsTheRowScrollBarAlone) {
    ASSERT_TRUE(ConnectAndStream(3));
    ExpectTheRowScrollBarPaintsAlone(window());
}

TEST_F(DemoWindow, OneReadingPaintsTheWindowInOnePass) {
    ASSERT_TRUE(ConnectAndStream(2));
    ExpectOnePaintPassPerReading(window());
}

TEST_F(DemoWindow, NothingPaintsWhileTheWindowIsMinimisedOrHidden) {
    ASSERT_TRUE(ConnectAndStream(2));
    ExpectNothingPaintsWhileAway(window());
}

TEST_F(DemoWindow, TheChartTitleStaysWhileStreaming) {
    ASSERT_TRUE(ConnectAndStream(2));
    ExpectTheChartTitleStaysWhileStreaming(window());
}

TEST_F(DemoWindow, TheScreenMatchesAFreshPaintWhileStreaming) {
    ASSERT_TRUE(ConnectAndStream(2));
    ExpectTheScreenMatchesAFreshPaintWhileStreaming(window());
}

TEST_F(DemoWindow, AFunctionButtonSendsItsFrameAndTheMeterSwitches) {
    ASSERT_TRUE(ConnectAndStream(1));
    EXPECT_EQ(window().State().FMeasure_Code, 0x02);  // the demo meter starts on V DC
    auto* ribbon = window().findChild<control::ui::RibbonBar*>("dxRibbon1");
    ASSERT_NE(ribbon, nullptr);
    auto* acdc = ribbon->Button("DP3_VADC");
    ASSERT_NE(acdc, nullptr);
    ASSERT_TRUE(acdc->isEnabled());
    acdc->click();
    ASSERT_TRUE(WaitUntil([&] { return window().State().FMeasure_Code == 0x04; }));
}

TEST_F(DemoWindow, TheDialPositionEnablesOnlyItsGroupInBoldRed) {
    ASSERT_TRUE(ConnectAndStream(1));
    auto* ribbon = window().findChild<control::ui::RibbonBar*>("dxRibbon1");
    ASSERT_NE(ribbon, nullptr);
    ASSERT_EQ(window().State().FDP_Code, 3);
    for (const auto& button : window().Ribbon().FunctionButtons()) {
        auto* widget = ribbon->Button(
            QString::fromUtf8(button.Name().data(), static_cast<qsizetype>(button.Name().size())));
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
    ProcessFor(std::chrono::milliseconds(200));
    Cable().Unplug();
    ASSERT_TRUE(WaitUntil([&] { return window().StatusText(0) == "DisConnected"; }));
    const QString kept = LcdText(window(), "lblMainValue");
    EXPECT_NE(kept, "-.----");
    ProcessFor(std::chrono::milliseconds(200));
    EXPECT_EQ(LcdText(window(), "lblMainValue"), kept);
    EXPECT_TRUE(dialogs.informations.empty());

    ASSERT_TRUE(Cable().Plug(devices_->Bus()));
    const auto rows = window().DM().cdsRecords.RowCount();
    window().actConnExecute();
    EXPECT_EQ(window().StatusText(0), "Connected");
    ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() > rows; }));
}

}  // namespace

namespace {

// The console with a Brisk cable in process, as a person uses it: "Conn", a
// reading on the LCD, the cable pulled and plugged in again.
class BriskWindow : public MainWindow {
protected:
    void Start() {
        launch::LaunchOptions options;
        options.demo = true;
        options.demoCables = launch::DemoCables::Brisk;
        devices_ = launch::VirtualDevices::Install(options);
        window_ = std::make_unique<ConsoleWindow>();
        window_->show();
    }
    ~BriskWindow() override {
        window_.reset();
        devices_.reset();
    }

    ConsoleWindow& window() { return *window_; }

    bool StartStreaming(int rows) {
        Start();
        window().actConnExecute();
        return WaitUntil([&] { return window().DM().cdsRecords.RowCount() >= rows; });
    }

    std::unique_ptr<launch::VirtualDevices> devices_;
    std::unique_ptr<ConsoleWindow> window_;
};

TEST_F(BriskWindow, ConnectReadingPullAndReplug) {
    Start();
    sim::chips::VirtualBrisk& cable = *devices_->DemoBrisk();
    window().actConnExecute();
    ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() >= 2; }));
    EXPECT_TRUE(dialogs.informations.empty());
    EXPECT_EQ(window().StatusText(0), "Connected");
    EXPECT_EQ(window().DeviceSelector1().ActiveDevice().Model, transport::TDeviceModel::DMBrisk);
    const QString reading = LcdText(window(), "lblMainValue");
    EXPECT_NE(reading, "-.----");
    EXPECT_FALSE(reading.isEmpty());

    cable.Unplug();
    ASSERT_TRUE(WaitUntil([&] { return window().StatusText(0) == "DisConnected"; }));
    EXPECT_NE(LcdText(window(), "lblMainValue"), "-.----");  // the last reading stays

    ASSERT_TRUE(cable.Plug(devices_->Bus()));
    const auto rows = window().DM().cdsRecords.RowCount();
    window().actConnExecute();
    EXPECT_EQ(window().StatusText(0), "Connected");
    ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() > rows; }));
}

TEST_F(BriskWindow, StreamingRepaintsTheRowScrollBarAlone) {
    Start();
    window().actConnExecute();
    ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() >= 3; }));
    ExpectTheRowScrollBarPaintsAlone(window());
}

TEST_F(BriskWindow, OneReadingPaintsTheWindowInOnePass) {
    ASSERT_TRUE(StartStreaming(2));
    ExpectOnePaintPassPerReading(window());
}

TEST_F(BriskWindow, NothingPaintsWhileTheWindowIsMinimisedOrHidden) {
    ASSERT_TRUE(StartStreaming(2));
    ExpectNothingPaintsWhileAway(window());
}

TEST_F(BriskWindow, TheChartTitleStaysWhileStreaming) {
    ASSERT_TRUE(StartStreaming(2));
    ExpectTheChartTitleStaysWhileStreaming(window());
}

TEST_F(BriskWindow, TheScreenMatchesAFreshPaintWhileStreaming) {
    ASSERT_TRUE(StartStreaming(2));
    ExpectTheScreenMatchesAFreshPaintWhileStreaming(window());
}

TEST_F(BriskWindow, BothDemoCablesAskWhichOneAndBriskIsOffered) {
    launch::LaunchOptions options;
    options.demo = true;
    options.demoCables = launch::DemoCables::Both;
    devices_ = launch::VirtualDevices::Install(options);
    ASSERT_NE(devices_->DemoBrisk(), nullptr);
    ASSERT_NE(devices_->DemoCable(), nullptr);
    window_ = std::make_unique<ConsoleWindow>();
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
    ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() >= 1; }));
}

TEST_F(BriskWindow, DisConnResetsTheLcdAndConnWhileConnectedResetsOnlyTheCounters) {
    Start();
    window().actConnExecute();
    ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() >= 2; }));
    auto* conn = Child<QAbstractButton>(window(), "btnConn");
    auto* disConn = Child<QAbstractButton>(window(), "btnDisConn");
    ASSERT_NE(conn, nullptr);
    ASSERT_NE(disConn, nullptr);

    // "Conn" again: the cable stays open, only the counters start over.
    window().Assembler().FRecivecount = 7;
    window().Assembler().FAnalySisCount = 8;
    conn->click();
    EXPECT_EQ(window().Assembler().FRecivecount, 0);
    EXPECT_EQ(window().Assembler().FAnalySisCount, 0);
    EXPECT_TRUE(window().DeviceSelector1().Actived());
    EXPECT_EQ(window().StatusText(0), "Connected");
    EXPECT_NE(LcdText(window(), "lblMainValue"), "-.----") << "the LCD is not reset by Conn";

    disConn->click();
    EXPECT_FALSE(window().DeviceSelector1().Actived());
    EXPECT_EQ(window().StatusText(0), "DisConnected");
    EXPECT_EQ(LcdText(window(), "lblMainValue"), "-.----");
}

}  // namespace

namespace {

// Each cable served over the virtual-bus socket by another party (a peer
// with a bus of its own, as a device process has), through the real window:
// "Conn", a reading on the LCD, the cable pulled ("DisConnected", the last
// reading kept), plugged in again, "Conn" once more.
class SocketCableWindow : public MainWindow,
                          public testing::WithParamInterface<ohmwise::support::SocketCable> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ohmwise-app-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        launch::LaunchOptions options;
        options.virtualBusSocket = dir_ + "/bus.sock";
        devices_ = launch::VirtualDevices::Install(options);
        ASSERT_TRUE(devices_);
        chip_ = GetParam().make(GetParam().path);
        ASSERT_TRUE(chip_->Plug(*peerBus_));
        peer_ =
            std::make_unique<sim::SocketPeer>(peerBus_, GetParam().path, GetParam().descriptor());
        window_ = std::make_unique<ConsoleWindow>();
        window_->show();
    }
    void TearDown() override {
        window_.reset();
        peer_.reset();
        chip_.reset();
        devices_.reset();
        std::filesystem::remove_all(dir_);
    }

    bool PlugIn() {
        std::string error;
        const bool plugged = peer_->Connect(dir_ + "/bus.sock", &error).has_value();
        EXPECT_TRUE(plugged) << error;
        // The server plugs the device in on its own thread.
        return plugged && WaitUntil([&] { return devices_->Bus().Enumerate().size() == 1; });
    }

    ConsoleWindow& window() { return *window_; }

    std::string dir_;
    std::unique_ptr<launch::VirtualDevices> devices_;
    std::shared_ptr<platform::hid::VirtualHidBus> peerBus_ =
        std::make_shared<platform::hid::VirtualHidBus>();
    std::shared_ptr<sim::chips::MeterPort> chip_;
    std::unique_ptr<sim::SocketPeer> peer_;
    std::unique_ptr<ConsoleWindow> window_;
};

TEST_P(SocketCableWindow, ConnectReadingPullAndReplug) {
    ASSERT_TRUE(PlugIn());
    auto* conn = Child<QAbstractButton>(window(), "btnConn");
    ASSERT_NE(conn, nullptr);
    conn->click();
    ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() >= 2; }));
    EXPECT_TRUE(dialogs.informations.empty());
    EXPECT_EQ(window().StatusText(0), "Connected");
    EXPECT_EQ(window().DeviceSelector1().ActiveDevice().Model, GetParam().model);
    const QString reading = LcdText(window(), "lblMainValue");
    EXPECT_NE(reading, "-.----");
    EXPECT_FALSE(reading.isEmpty());

    peer_->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return window().StatusText(0) == "DisConnected"; }));
    EXPECT_FALSE(window().DeviceSelector1().Actived());
    EXPECT_NE(LcdText(window(), "lblMainValue"), "-.----");  // the last reading stays
    EXPECT_TRUE(dialogs.informations.empty());

    ASSERT_TRUE(PlugIn());
    const auto rows = window().DM().cdsRecords.RowCount();
    conn->click();
    EXPECT_EQ(window().StatusText(0), "Connected");
    EXPECT_EQ(window().DeviceSelector1().ActiveDevice().Model, GetParam().model);
    ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() > rows; }));
    EXPECT_TRUE(dialogs.informations.empty());
}

INSTANTIATE_TEST_SUITE_P(Cables, SocketCableWindow,
                         testing::ValuesIn(ohmwise::support::kSocketCables),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
