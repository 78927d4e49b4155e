// The finished product around the main window, driven through the real
// window: the debug information window fed by the receive path, help with
// and without its manual, close, the hidden about, the language choice and
// the device access help for a cable the user may not open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include "app/LaunchOptions.h"
#include "app/VirtualDevices.h"
#include "app/uMain.h"
#include "auxiliary/uAbout.h"
#include "auxiliary/uDebugInfo.h"
#include "link/LinkFrame.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/hid/FakeSysfs.h"

namespace {

using namespace ohmwise;
using app::testing::OwnBus;
using app::testing::ProcessUntil;
using ohmwise::app::testing::ConsoleWindow;
using platform::dialogs::ScriptedDialogs;

constexpr const char* kGoodLine = "数据完整,校检正确,分析数据";
constexpr const char* kBadLine = "数据完整,校检错误,清除数据,退出";
// The meter's "OK" acknowledgement: AB CD, length 5, code 01, "OK", checksum.
const std::vector<uint8_t> kAckOk = {0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4F, 0x4B, 0xA0, 0x00};

QStringList Lines(QWidget& window, const char* memo) {
    auto* edit = window.findChild<QPlainTextEdit*>(memo);
    if (edit == nullptr) return {"<no " + QString(memo) + ">"};
    const QString text = edit->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split('\n');
}

QString Panel(QWidget& window, const char* bar, int panel) {
    auto* label = window.findChild<QLabel*>(QString("%1.Panels.%2").arg(bar).arg(panel));
    return label ? label->text() : "<no panel>";
}

// Folders of the test's own: data (language files, manual) and settings.
class ProductWindow : public ::testing::Test {
protected:
    ProductWindow() {
        QDir(dir.path()).mkpath("data folder/Language");
        QDir(dir.path()).mkpath("settings");
        for (const char* language : {"ru_RU", "en_US"}) {
            QFile::copy(QCoreApplication::applicationDirPath() + "/Language/" + language + ".ini",
                        DataFolder() + "Language/" + language + ".ini");
        }
        options.folders = control::AppFolders{
            QCoreApplication::applicationDirPath().toStdString() + "/", DataFolder().toStdString(),
            dir.path().toStdString() + "/settings/"};
        options.warn = [this](const QString& line) { warnings << line; };
    }

    QString DataFolder() const { return dir.path() + "/data folder/"; }
    QString SysIni() const { return dir.path() + "/settings/SystemIni/sys.ini"; }
    std::unique_ptr<ConsoleWindow> MakeWindow() {
        auto window = std::make_unique<ConsoleWindow>(options);
        window->show();
        return window;
    }
    void Feed(ConsoleWindow& window, const std::vector<uint8_t>& bytes) {
        window.ReceiveAndTick(bytes.data(), static_cast<int32_t>(bytes.size()));
    }

    QTemporaryDir dir;
    OwnBus bus;
    ScriptedDialogs dialogs;
    app::WindowOptions options;
    QStringList warnings;
};

// --- debug information window ---------------------------------------------

TEST_F(ProductWindow, WithoutTheDebugOptionThereIsNoDebugWindow) {
    auto window = MakeWindow();
    EXPECT_EQ(window->DebugInfoFrm(), nullptr);
    EXPECT_FALSE(window->Debug().FIsDebug);
    Feed(*window, kAckOk);
    EXPECT_EQ(window->StatusText(1), "Выполнено (OK)");
}

TEST_F(ProductWindow, TheDebugOptionOpensTheDebugWindowAsDesigned) {
    options.debug = true;
    auto window = MakeWindow();
    auto* debug = window->DebugInfoFrm();
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->isVisible());
    EXPECT_TRUE(window->Debug().FIsDebug);
    EXPECT_EQ(debug->windowTitle(), "DebugInfomation");
    EXPECT_EQ(debug->size(), QSize(701, 451));
    EXPECT_EQ(Lines(*debug, "mmo1"), (QStringList{"mmo", "1"}));
    EXPECT_EQ(Lines(*debug, "mmo2"), QStringList{"mmo2"});
    EXPECT_EQ(Panel(*debug, "stat1", 0), "FReciveCount");
    EXPECT_EQ(Panel(*debug, "stat1", 2), "FNo_AnalySisCount");
    const std::pair<const char*, int> groups[] = {{"grp_Recive_Data", 96},
                                                  {"grp_analyLogA", 173},
                                                  {"grp_analyLogB", 131},
                                                  {"grp_analyLogC", 144},
                                                  {"grp_analyLogD", 144}};
    int left = -1;
    for (const auto& [name, width] : groups) {
        auto* group = debug->findChild<QGroupBox*>(name);
        ASSERT_NE(group, nullptr) << name;
        EXPECT_EQ(group->width(), width) << name;
        EXPECT_GT(group->x(), left) << name << " is not right of the one before";
        left = group->x();
    }
}

TEST_F(ProductWindow, AGoodFrameFillsEveryDebugOutput) {
    options.debug = true;
    auto window = MakeWindow();
    auto& debug = *window->DebugInfoFrm();
    window->Pump().OnChunk(kAckOk.data(), static_cast<int32_t>(kAckOk.size()));
    EXPECT_EQ(Lines(debug, "mmo1"),
              (QStringList{"AB", "CD", "05", "00", "01", "4F", "4B", "A0", "00"}));
    EXPECT_EQ(Lines(debug, "mmo5"), (QStringList{"mmo5", "9"}));
    EXPECT_EQ(Panel(debug, "stat1", 0), "Recive ABCD Count:1");

    window->Pump().tmr1Timer();
    const QStringList assembly = Lines(debug, "mmo2");
    ASSERT_EQ(assembly.size(), 1 + 9) << "one line per byte of the frame";
    for (int i = 1; i < assembly.size(); ++i) EXPECT_EQ(assembly[i], kGoodLine);
    EXPECT_EQ(Lines(debug, "mmo3").last(), "收到应答数据!Выполнено (OK)");
    EXPECT_EQ(Lines(debug, "mmo4"),
              (QStringList{"M_Code:0", "R_Code:0", "FBarValue:0.00", "FMainUnitCOde:0"}));
    EXPECT_EQ(Panel(debug, "stat1", 1), "AnalySis ABCD Count:1");
    EXPECT_EQ(Panel(debug, "stat1", 2), "No_AnalySisCount:0");
    EXPECT_EQ(Panel(debug, "stat2", 0), "FReciveSL.Count:0");
}

TEST_F(ProductWindow, ABadChecksumIsLoggedOnceAndCountedAsNotAnalysed) {
    options.debug = true;
    auto window = MakeWindow();
    auto& debug = *window->DebugInfoFrm();
    auto broken = kAckOk;
    broken[7] ^= 0x01;
    Feed(*window, broken);
    EXPECT_EQ(Lines(debug, "mmo2"), (QStringList{"mmo2", kBadLine}));
    EXPECT_EQ(Lines(debug, "mmo4"), QStringList{"mmo4"}) << "no frame was dispatched";
    EXPECT_EQ(Panel(debug, "stat1", 1), "AnalySis ABCD Count:0");
    EXPECT_EQ(Panel(debug, "stat1", 2), "No_AnalySisCount:1");
    EXPECT_EQ(window->StatusText(1), "");
}

TEST_F(ProductWindow, ClearEmptiesOnlyTheFrameAssemblyLog) {
    options.debug = true;
    auto window = MakeWindow();
    auto& debug = *window->DebugInfoFrm();
    Feed(*window, kAckOk);
    const QStringList acknowledgements = Lines(debug, "mmo3");
    const QStringList codes = Lines(debug, "mmo4");
    auto* clear = debug.findChild<QPushButton*>("btn1");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Clear");
    clear->click();
    EXPECT_TRUE(Lines(debug, "mmo2").isEmpty());
    EXPECT_EQ(Lines(debug, "mmo3"), acknowledgements);
    EXPECT_EQ(Lines(debug, "mmo4"), codes);
    EXPECT_EQ(Lines(debug, "mmo5"), (QStringList{"mmo5", "9"}));
}

TEST_F(ProductWindow, ClosingTheDebugWindowHidesItAndTheNextFrameSwitchesItBackOn) {
    options.debug = true;
    auto window = MakeWindow();
    auto* debug = window->DebugInfoFrm();
    debug->close();
    EXPECT_FALSE(debug->isVisible());
    EXPECT_EQ(window->DebugInfoFrm(), debug) << "closing keeps the window";
    EXPECT_FALSE(window->Debug().FIsDebug);

    // The chunk itself arrives with the switch off; the tick sets it again.
    Feed(*window, kAckOk);
    EXPECT_TRUE(window->Debug().FIsDebug);
    EXPECT_EQ(Lines(*debug, "mmo2").size(), 1 + 9);
    EXPECT_EQ(Lines(*debug, "mmo5"), QStringList{"mmo5"});
    EXPECT_FALSE(debug->isVisible());
}

TEST_F(ProductWindow, TheDemoMeterStreamsIntoTheDebugWindow) {
    options.debug = true;
    app::LaunchOptions demo;
    demo.demo = true;
    auto devices = app::VirtualDevices::Install(demo);
    auto window = MakeWindow();
    window->findChild<QToolButton*>("btnConn")->click();
    auto& debug = *window->DebugInfoFrm();
    ASSERT_TRUE(ProcessUntil([&] { return Lines(debug, "mmo4").value(0) == "M_Code:2"; }));
    EXPECT_TRUE(Lines(debug, "mmo2").contains(kGoodLine));
    EXPECT_GT(Lines(debug, "mmo5").size(), 1);
    window.reset();
}

// --- help, close and about ---------------------------------------------------

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

TEST_F(ProductWindow, HelpHandsTheManualToTheDesktopViewer) {
    const QString manual = DataFolder() + "User Manual.pdf";
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    UrlCatcher viewer;
    QDesktopServices::setUrlHandler("file", &viewer, "Open");
    auto window = MakeWindow();
    window->findChild<QToolButton*>("btnHelp")->click();
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(viewer.opened.size(), 1);
    EXPECT_EQ(viewer.opened[0], QUrl::fromLocalFile(manual)) << "the path has blanks";
    EXPECT_TRUE(dialogs.informations.empty());
}

TEST_F(ProductWindow, HelpWithoutTheManualSaysSoAndWhereItLooked) {
    UrlCatcher viewer;
    QDesktopServices::setUrlHandler("file", &viewer, "Open");
    options.language = "en_US";
    auto window = MakeWindow();
    window->findChild<QToolButton*>("btnHelp")->click();
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(viewer.opened.empty());
    ASSERT_EQ(dialogs.informations.size(), 1u);
    EXPECT_TRUE(dialogs.informations[0].contains("not found"));
    EXPECT_TRUE(dialogs.informations[0].contains(DataFolder() + "User Manual.pdf"));
}

TEST_F(ProductWindow, HelpWithoutAViewerSaysSo) {
    QFile file(DataFolder() + "User Manual.pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto window = MakeWindow();  // the offscreen platform opens no URL at all
    window->btnHelpClick();
    ASSERT_EQ(dialogs.informations.size(), 1u);
    EXPECT_TRUE(dialogs.informations[0].contains(DataFolder() + "User Manual.pdf"));
    EXPECT_FALSE(dialogs.informations[0].contains("not found"));
}

TEST_F(ProductWindow, AboutIsHiddenInEveryState) {
    app::LaunchOptions demo;
    demo.demo = true;
    auto devices = app::VirtualDevices::Install(demo);
    auto window = MakeWindow();
    auto* about = window->findChild<QToolButton*>("btnAbout");
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->isVisible());
    window->actConnExecute();
    ASSERT_TRUE(ProcessUntil([&] { return window->DM().cdsRecords.RowCount() > 0; }));
    EXPECT_FALSE(about->isVisible());
    window->actDisConnExecute();
    EXPECT_FALSE(about->isVisible());
    window.reset();
}

TEST_F(ProductWindow, TheAboutBoxShowsItsLinesAndOkClosesIt) {
    auto window = MakeWindow();
    QString version, product, title;
    bool picture = false;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        title = dialog.windowTitle();
        auto& about = dynamic_cast<auxiliary::TAboutFrm&>(dialog);
        version = about.lblVersion->text();
        product = about.findChild<QLabel*>("ProductName")->text();
        picture = !about.findChild<QLabel*>("ProgramIcon")->pixmap().isNull();
        about.findChild<QPushButton*>("OKButton")->click();
        return dialog.result();
    });
    window->btnAboutClick();
    EXPECT_TRUE(dialogs.modalScripts.empty());
    EXPECT_EQ(title, "About...");
    EXPECT_EQ(version, "1.0.0.0");
    EXPECT_TRUE(product.contains("Ohmwise"));
    EXPECT_TRUE(picture);
    EXPECT_TRUE(window->findChildren<auxiliary::TAboutFrm*>().isEmpty()) << "freed after use";
}

TEST_F(ProductWindow, CloseEndsTheProgramAndTheSettingsReachTheirFile) {
    auto window = MakeWindow();
    window->findChild<QToolButton*>("btnClose")->click();
    EXPECT_FALSE(window->isVisible());
    window.reset();
    EXPECT_TRUE(QFile::exists(SysIni()));
}

// --- language choice ---------------------------------------------------------

QString Caption(QWidget& window, const char* name) {
    auto* button = window.findChild<QAbstractButton*>(name);
    return button ? button->text() : "<no " + QString(name) + ">";
}

TEST_F(ProductWindow, WithoutAChoiceTheWindowIsRussian) {
    auto window = MakeWindow();
    EXPECT_EQ(Caption(*window, "btnConn"), "Подключить");
    EXPECT_TRUE(warnings.isEmpty());
    window.reset();
    QFile saved(SysIni());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("Language=ru_RU"));
}

TEST_F(ProductWindow, TheLangOptionChoosesEnglishForCaptionsTitlesAndMessages) {
    options.language = "en_US";
    auto window = MakeWindow();
    EXPECT_EQ(Caption(*window, "btnConn"), "Conn");
    EXPECT_EQ(window->Translate("DBGridEh1.Columns.2"), "Range|Min");
    EXPECT_EQ(window->Translate("cht2.ChartTool2.Format"), "The %d Page,Total %d Pages");
    window->actConnExecute();
    ASSERT_EQ(dialogs.informations.size(), 1u);
    EXPECT_TRUE(dialogs.informations[0].startsWith("Cannot connect to the meter"));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(ProductWindow, TheSettingsKeyChoosesTheLanguageAndTheOptionWinsForOneRun) {
    QDir(dir.path()).mkpath("settings/SystemIni");
    QFile ini(SysIni());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[sys]\nLanguage=en_US\n");
    ini.close();
    EXPECT_EQ(Caption(*MakeWindow(), "btnConn"), "Conn");
    options.language = "ru_RU";
    EXPECT_EQ(Caption(*MakeWindow(), "btnConn"), "Подключить");
    options.language.reset();
    EXPECT_EQ(Caption(*MakeWindow(), "btnConn"), "Conn") << "the option is not saved";
}

TEST_F(ProductWindow, ALanguageWithoutAFileKeepsTheDesignedTextsWithOneWarning) {
    options.language = "de_DE";
    auto window = MakeWindow();
    EXPECT_EQ(Caption(*window, "btnConn"), "Conn");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("de_DE.ini"));
    EXPECT_FALSE(warnings[0].contains('\n'));
}

TEST_F(ProductWindow, ALanguageNameFromTheSettingsCannotReachOutsideTheLanguageFolder) {
    QFile outside(DataFolder() + "evil.ini");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("[MainFrm]\nbtnConn=EVIL\n");
    outside.close();
    QDir(dir.path()).mkpath("settings/SystemIni");
    QFile ini(SysIni());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[sys]\nLanguage=../evil\n");
    ini.close();
    auto window = MakeWindow();
    EXPECT_EQ(Caption(*window, "btnConn"), "Conn");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("refused"));
}

// --- device access help ------------------------------------------------------

class DeviceAccess : public platform::hid::testing_support::FakeSysfs {
protected:
    void SetUp() override {
        FakeSysfs::SetUp();
        options.sysfsRoots = roots_;
    }
    OwnBus bus;
    ScriptedDialogs dialogs;
    app::WindowOptions options;
};

TEST_F(DeviceAccess, ACableTheUserMayNotOpenGetsTheAccessHelp) {
    AddUsbHidraw(3, "0003:000010C4:0000EA80");
    ::chmod((root_ / "dev" / "hidraw3").c_str(), 0);
    options.language = "en_US";
    ConsoleWindow window(options);
    {
        const platform::hid::testing_support::WithoutFileOverride asADesktopUser;
        window.findChild<QToolButton*>("btnConn")->click();
    }
    ASSERT_EQ(dialogs.informations.size(), 1u);
    const QString help = dialogs.informations[0];
    EXPECT_TRUE(help.contains(QString::fromStdString(roots_.devRoot + "/hidraw3")))
        << help.toStdString();
    EXPECT_TRUE(help.contains("permission denied"));
    EXPECT_FALSE(help.contains("\\n")) << "line breaks from the language file are real ones";
    EXPECT_TRUE(help.contains("udevadm control --reload-rules"));
    EXPECT_TRUE(
        help.contains(window.Folders().dataFolder.c_str() + QString("udev/60-ohmwise.rules")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(window.Folders().dataFolder) +
                              "udev/60-ohmwise.rules"));
}

TEST_F(DeviceAccess, ACableTheUserMayOpenLeavesTheGeneralMessage) {
    AddUsbHidraw(3, "0003:000010C4:0000EA80");
    ConsoleWindow window(options);
    const platform::hid::testing_support::WithoutFileOverride asADesktopUser;
    window.actConnExecute();
    ASSERT_EQ(dialogs.informations.size(), 1u);
    EXPECT_EQ(dialogs.informations[0], window.Translate("Message1"));
}

}  // namespace

#include "ProductWindowTest.moc"
