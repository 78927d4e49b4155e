// The finished product around the main window, driven through the real
// window: the debug information window fed by the receive path, help with
// and without its manual, close, the hidden about, the language choice and
// the device access help for a cable the user may not open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include "app/uMain.h"
#include "auxiliary/uAbout.h"
#include "auxiliary/uDebugInfo.h"
#include "control/ui/RibbonBar.h"
#include "control/ui/uSetParameter.h"
#include "launch/LaunchOptions.h"
#include "launch/VirtualDevices.h"
#include "link/LinkFrame.h"
#include "platform/dialogs/Dialogs.h"
#include "chart/PageNumberTool.h"
#include "records/ui/RecordGrid.h"
#include "chart/TrendChartView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/hid/FakeSysfs.h"
#include "tests/support/WholeFile.h"

namespace {

using namespace ohmwise;
using app::testing::OwnBus;
using app::testing::WaitUntil;
using ohmwise::app::testing::ConsoleWindow;
using platform::dialogs::ScriptedDialogs;

// The log lines expected in mmo2. The good one comes once for each byte of a frame whose checksum
// holds, so a nine-byte frame gives nine copies. The bad one comes once for a whole rejected
// frame.
constexpr const char* kGoodLine = "数据完整,校检正确,分析数据";
constexpr const char* kBadLine = "数据完整,校检错误,清除数据,退出";
// The meter's "OK" acknowledgement: AB CD, length 5, code 01, "OK", checksum.
const std::vector<uint8_t> kAckOk = {0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4F, 0x4B, 0xA0, 0x00};

// A memo that is missing gives one marker line with its name, so the comparison in the test fails
// and says which one was not found, with no null pointer followed.
QStringList Lines(QWidget& window, const char* memo) {
    auto* edit = window.findChild<QPlainTextEdit*>(memo);
    if (edit == nullptr) return {"<no " + QString(memo) + ">"};
    const QString text = edit->toPlainText();
    // Splitting an empty string gives a list with one empty string. An emptied memo is therefore
    // turned into no lines at all, which the test of "Clear" relies on.
    return text.isEmpty() ? QStringList{} : text.split('\n');
}

QString Panel(QWidget& window, const char* bar, int panel) {
    // Each status panel is a label whose object name joins bar and index: "stat1" and 2 look up
    // "stat1.Panels.2".
    auto* label = window.findChild<QLabel*>(QString("%1.Panels.%2").arg(bar).arg(panel));
    return label ? label->text() : "<no panel>";
}

// Folders of the test's own: data (language files, manual) and settings.
class ProductWindow : public ::testing::Test {
protected:
    // Gives each test a data folder with its own copies of the two language files, so a test can
    // add translations or stray files there without touching the ones beside the test program. The
    // settings folder starts empty, which makes the first window of a test a first start.
    ProductWindow() {
        QDir(dir.path()).mkpath("data folder/Language");
        QDir(dir.path()).mkpath("settings");
        for (const char* language : {"ru_RU", "en_US"}) {
            QFile::copy(QCoreApplication::applicationDirPath() + "/Language/" + language + ".ini",
                        DataFolder() + "Language/" + language + ".ini");
        }
        // The folders are, in order, the program's, the data and the settings. Each ends in a
        // slash, because file names are joined to such paths without a separator, as in
        // DataFolder() + "Language/".
        options.folders = control::AppFolders{
            QCoreApplication::applicationDirPath().toStdString() + "/", DataFolder().toStdString(),
            dir.path().toStdString() + "/settings/"};
        // The callback writes into the fixture, so a window made with these options must not
        // outlive it. Tests count the lines: no warning, or exactly one.
        options.warn = [this](const QString& line) { warnings << line; };
    }

    // The blank in the folder name is wanted: it checks that paths survive being turned into URLs
    // and messages.
    QString DataFolder() const { return dir.path() + "/data folder/"; }
    QString SysIni() const { return dir.path() + "/settings/SystemIni/sys.ini"; }
    std::unique_ptr<ConsoleWindow> MakeWindow() {
        auto window = std::make_unique<ConsoleWindow>(options);
        window->show();
        return window;
    }
    // Hands the bytes over and runs the timer tick in one go. A test that must look at the state
    // between the two steps calls OnChunk and tmr1Timer on the pump itself.
    void Feed(ConsoleWindow& window, const std::vector<uint8_t>& bytes) {
        window.ReceiveAndTick(bytes.data(), static_cast<int32_t>(bytes.size()));
    }

    // Members are destroyed in reverse order, so the folder is removed last. Windows are locals of
    // the test bodies and are gone before any of these members.
    QTemporaryDir dir;
    OwnBus bus;
    ScriptedDialogs dialogs;
    app::WindowOptions options;
    QStringList warnings;
};

// --- debug information window ---------------------------------------------

TEST_F(ProductWindow, WithoutTheDebugOptionThereIsNoDebugWindow) {
    options.language = "ru_RU";
    auto window = MakeWindow();
    EXPECT_EQ(window->DebugInfoFrm(), nullptr);
    EXPECT_FALSE(window->Debug().FIsDebug);
    // The frame must still be handled when there is no debug window to log to: the acknowledgement
    // reaches the second status panel as usual.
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
    // Starts below any valid position, so the first group may sit at x = 0. From then on each
    // group has to begin strictly right of the one before it.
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
    options.language = "ru_RU";
    auto window = MakeWindow();
    auto& debug = *window->DebugInfoFrm();
    // Only the arrival of the chunk, without a tick. The byte dump, the chunk size and the receive
    // count must be there already, while frame assembly waits for the timer below.
    window->Pump().OnChunk(kAckOk.data(), static_cast<int32_t>(kAckOk.size()));
    EXPECT_EQ(Lines(debug, "mmo1"),
              (QStringList{"AB", "CD", "05", "00", "01", "4F", "4B", "A0", "00"}));
    // The designed first line stays and the size of the chunk is appended: nine bytes, so "9". In
    // mmo1, by contrast, the dump replaces the designed text.
    EXPECT_EQ(Lines(debug, "mmo5"), (QStringList{"mmo5", "9"}));
    EXPECT_EQ(Panel(debug, "stat1", 0), "Recive ABCD Count:1");

    window->Pump().tmr1Timer();
    const QStringList assembly = Lines(debug, "mmo2");
    // The 1 is the designed line "mmo2", which is still there because the log is appended to. The
    // loop below therefore starts at index 1.
    ASSERT_EQ(assembly.size(), 1 + 9) << "one line per byte of the frame";
    for (int i = 1; i < assembly.size(); ++i) EXPECT_EQ(assembly[i], kGoodLine);
    EXPECT_EQ(Lines(debug, "mmo3").last(), "收到应答数据!Выполнено (OK)");
    // The four lines replace the designed "mmo4". An acknowledgement leaves all the codes and the
    // bar value at zero; the demo test waits for a first line other than this one.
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
    // Byte 7 is the low byte of the checksum. The bytes after AB CD add up to 05 + 00 + 01 + 4F +
    // 4B = A0, and flipping the lowest bit makes the frame claim A1 instead.
    broken[7] ^= 0x01;
    Feed(*window, broken);
    // One line for the whole frame, where a good frame of the same length leaves nine.
    EXPECT_EQ(Lines(debug, "mmo2"), (QStringList{"mmo2", kBadLine}));
    EXPECT_EQ(Lines(debug, "mmo4"), QStringList{"mmo4"}) << "no frame was dispatched";
    EXPECT_EQ(Panel(debug, "stat1", 1), "AnalySis ABCD Count:0");
    EXPECT_EQ(Panel(debug, "stat1", 2), "No_AnalySisCount:1");
    // The bytes for "OK" are intact in the broken frame, so an empty panel shows that the checksum
    // is decided before the content is used.
    EXPECT_EQ(window->StatusText(1), "");
}

TEST_F(ProductWindow, ClearEmptiesOnlyTheFrameAssemblyLog) {
    options.debug = true;
    auto window = MakeWindow();
    auto& debug = *window->DebugInfoFrm();
    Feed(*window, kAckOk);
    // Taken after the frame and before the click, so the comparison below is with filled logs and
    // not with the designed texts.
    const QStringList acknowledgements = Lines(debug, "mmo3");
    const QStringList codes = Lines(debug, "mmo4");
    auto* clear = debug.findChild<QPushButton*>("btn1");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Clear");
    clear->click();
    // The designed first line goes as well, so the log is really empty and not reset to how the
    // window opened.
    EXPECT_TRUE(Lines(debug, "mmo2").isEmpty());
    EXPECT_EQ(Lines(debug, "mmo3"), acknowledgements);
    EXPECT_EQ(Lines(debug, "mmo4"), codes);
    EXPECT_EQ(Lines(debug, "mmo5"), (QStringList{"mmo5", "9"}));
}

TEST_F(ProductWindow, ClosingTheDebugWindowHidesItAndTheNextFrameSwitchesItBackOn) {
    options.debug = true;
    auto window = MakeWindow();
    auto* debug = window->DebugInfoFrm();
    // Closing has two effects checked here: the window is hidden but stays alive under the same
    // pointer, and FIsDebug goes off, which stops the logging.
    debug->close();
    EXPECT_FALSE(debug->isVisible());
    EXPECT_EQ(window->DebugInfoFrm(), debug) << "closing keeps the window";
    EXPECT_FALSE(window->Debug().FIsDebug);

    // The chunk itself arrives with the switch off; the tick sets it again.
    Feed(*window, kAckOk);
    EXPECT_TRUE(window->Debug().FIsDebug);
    // Frame assembly runs in the tick, after the switch is back on, so its nine lines are written.
    // The chunk size is logged on arrival, when the switch was still off, so mmo5 keeps only its
    // designed line.
    EXPECT_EQ(Lines(*debug, "mmo2").size(), 1 + 9);
    EXPECT_EQ(Lines(*debug, "mmo5"), QStringList{"mmo5"});
    EXPECT_FALSE(debug->isVisible());
}

TEST_F(ProductWindow, TheDemoMeterStreamsIntoTheDebugWindow) {
    options.debug = true;
    launch::LaunchOptions demo;
    demo.demo = true;
    // The demo cable has to be on the bus before "Conn" is clicked. It is declared before the
    // window, so it also outlives the window when the test is left early.
    auto devices = launch::VirtualDevices::Install(demo);
    auto window = MakeWindow();
    window->findChild<QToolButton*>("btnConn")->click();
    auto& debug = *window->DebugInfoFrm();
    // value(0) gives an empty string for an empty list, so polling is fine while the memo has no
    // lines. "M_Code:2" can come neither from the designed text nor from an acknowledgement, which
    // shows 0.
    ASSERT_TRUE(WaitUntil([&] { return Lines(debug, "mmo4").value(0) == "M_Code:2"; }));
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
    // QDesktopServices finds this by its name through the meta-object system, so it must stay a
    // slot that takes one QUrl. As the class is declared in a .cpp file, the moc output is
    // included at the end.
    void Open(const QUrl& url) { opened << url; }
};

TEST_F(ProductWindow, HelpHandsTheManualToTheDesktopViewer) {
    const QString manual = DataFolder() + "User Manual.pdf";
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    UrlCatcher viewer;
    // Takes the place of the desktop's viewer for file URLs, so the click starts no program and
    // the URL can be compared.
    QDesktopServices::setUrlHandler("file", &viewer, "Open");
    auto window = MakeWindow();
    window->findChild<QToolButton*>("btnHelp")->click();
    // URL handlers are set for the whole process, so this one is removed right after the click,
    // before a failing ASSERT can leave the test.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(viewer.opened.size(), 1);
    EXPECT_EQ(viewer.opened[0], QUrl::fromLocalFile(manual)) << "the path has blanks";
    EXPECT_TRUE(dialogs.informations.empty());
}

TEST_F(ProductWindow, HelpWithoutTheManualSaysSoAndWhereItLooked) {
    UrlCatcher viewer;
    // The handler is there to prove a negative: with no manual on disk, no URL may be handed out
    // at all.
    QDesktopServices::setUrlHandler("file", &viewer, "Open");
    // The check below looks for the English words "not found", so the language must not depend on
    // the session.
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
    // The file is left empty. It only has to exist, so that the message is about opening the
    // manual and not about finding it.
    file.close();
    auto window = MakeWindow();  // the offscreen platform opens no URL at all
    window->btnHelpClick();
    ASSERT_EQ(dialogs.informations.size(), 1u);
    EXPECT_TRUE(dialogs.informations[0].contains(DataFolder() + "User Manual.pdf"));
    EXPECT_FALSE(dialogs.informations[0].contains("not found"));
}

TEST_F(ProductWindow, AboutIsHiddenInEveryState) {
    launch::LaunchOptions demo;
    demo.demo = true;
    auto devices = launch::VirtualDevices::Install(demo);
    auto window = MakeWindow();
    auto* about = window->findChild<QToolButton*>("btnAbout");
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->isVisible());
    window->actConnExecute();
    // Waits for a first row, so the second check of the button is made while the meter is really
    // streaming.
    ASSERT_TRUE(WaitUntil([&] { return window->DM().cdsRecords.RowCount() > 0; }));
    EXPECT_FALSE(about->isVisible());
    window->actDisConnExecute();
    EXPECT_FALSE(about->isVisible());
    window.reset();
}

TEST_F(ProductWindow, TheAboutBoxShowsItsLinesAndOkClosesIt) {
    auto window = MakeWindow();
    QString version, product, title;
    bool picture = false;
    // The script has to be queued before the box opens, because btnAboutClick returns only after
    // the box is closed. It copies texts out of the dialog, since the box is freed by the time the
    // checks run.
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        title = dialog.windowTitle();
        // The cast to a reference throws when some other dialog opens, so the script cannot read
        // from the wrong one.
        auto& about = dynamic_cast<auxiliary::TAboutFrm&>(dialog);
        version = about.lblVersion->text();
        product = about.findChild<QLabel*>("ProductName")->text();
        picture = !about.findChild<QLabel*>("ProgramIcon")->pixmap().isNull();
        about.findChild<QPushButton*>("OKButton")->click();
        return dialog.result();
    });
    window->btnAboutClick();
    // An empty queue proves that the script ran; otherwise the box never opened and the strings
    // below would just be empty.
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
    // Looks for the common base class, so the same helper serves tool buttons, push buttons and
    // check boxes.
    auto* button = window.findChild<QAbstractButton*>(name);
    return button ? button->text() : "<no " + QString(name) + ">";
}

// What a person sees of the language: the ribbon's first tab, a ribbon
// button, and the message that "Conn" found no cable.
struct Shown {
    QString tab;
    QString button;
    QString noCable;
    bool operator==(const Shown&) const = default;
};

// Lets GoogleTest print both sides of a failed comparison in words. The message is cut to 24
// characters because an unrecognised one is kept at full length.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << shown.tab.toStdString() << " / " << shown.button.toStdString() << " / "
               << shown.noCable.left(24).toStdString();
}

// The message fields hold only the beginning of the real texts. WhatTheWindowShows shortens what
// it reads to these beginnings, so that the whole struct can be compared with ==.
const Shown kEnglish{"Function", "Hold", "Cannot connect to the meter"};
const Shown kRussian{"Функция", "Удержание", "Не удалось подключиться к прибору"};

class LanguageWindow : public ProductWindow {
protected:
    // Needs a bus without a cable, as it clicks "Conn" to provoke the message. Each call thus adds
    // to dialogs.informations, which matters to tests that count messages.
    Shown WhatTheWindowShows(ConsoleWindow& window) {
        auto* ribbon = window.findChild<control::ui::RibbonBar*>();
        if (ribbon == nullptr) return {"<no ribbon>", {}, {}};
        Shown shown{ribbon->TabBar()->tabText(ribbon->TabIndex("tabFunction")).trimmed(),
                    Caption(window, "btnHold"),
                    {}};
        // Only a message from this very click counts. If none or more than one appears, noCable
        // stays empty and the comparison with either language fails.
        const size_t before = dialogs.informations.size();
        window.findChild<QToolButton*>("btnConn")->click();
        if (dialogs.informations.size() == before + 1) {
            // The start of the message is enough to tell the language.
            const QString message = dialogs.informations.back();
            // A message in neither language is kept whole, so a failure shows what was really
            // said.
            shown.noCable = message.startsWith(kEnglish.noCable)   ? kEnglish.noCable
                            : message.startsWith(kRussian.noCable) ? kRussian.noCable
                                                                   : message;
        }
        return shown;
    }
    QString SavedSettings() {
        return QString::fromStdString(support::ReadFile(SysIni().toStdString()));
    }
    // Returns nothing because the ASSERT macros can only be used in functions returning void. The
    // folder is made first, as a test may write settings before any window has run.
    void WriteSettings(const char* text) {
        QDir(dir.path()).mkpath("settings/SystemIni");
        ASSERT_TRUE(support::WriteFile(SysIni().toStdString(), text));
    }
    // A translation nobody wrote code for: a copy of the English file with
    // its own caption for "Hold".
    void AddLanguageFile(const QString& name, const QString& hold) {
        QFile english(DataFolder() + "Language/en_US.ini");
        ASSERT_TRUE(english.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(english.readAll());
        // The line breaks on both sides make only the complete line match, and they require plain
        // \n endings in the English file. Without a match the copy would keep "Hold" and the test
        // of the new caption would fail.
        text.replace("\nbtnHold=Hold\n", "\nbtnHold=" + hold + "\n");
        QFile file(DataFolder() + "Language/" + name + ".ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
};

using Variables = std::initializer_list<std::pair<const char*, const char*>>;

// A first start (no "Language" in the settings) speaks the session's
// language, and writes nothing for it, so a later change of the locale is
// followed.
TEST_F(LanguageWindow, AFirstStartFollowsTheSessionLocaleAndSavesNoLanguage) {
    // The cases pin down the precedence: LC_ALL, then LC_MESSAGES, then LANG. A LANGUAGE list
    // comes before the locale's own language, except under POSIX. For LANG=ru_RU and
    // LANGUAGE=en_GB:ru, en_GB is first and is served by the English file, so English wins. German
    // falls back to English as there is no German file here.
    const struct {
        // An initializer_list does not own its elements. These are written inside the braces that
        // initialise `cases`, so they live as long as `cases` does.
        Variables variables;
        Shown shown;
    } cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, kEnglish},
        {{{"LANG", "ru_RU.UTF-8"}}, kRussian},
        {{{"LANG", "C"}}, kEnglish},
        {{{"LANG", "C.UTF-8"}}, kEnglish},
        {{}, kEnglish},
        {{{"LANG", "ru_UA.UTF-8"}}, kRussian},
        {{{"LANG", "ru_RU.KOI8-R"}}, kRussian},
        {{{"LANG", "de_DE.UTF-8"}}, kEnglish},
        {{{"LANG", "POSIX"}, {"LANGUAGE", "ru_RU"}}, kEnglish},
        {{{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, kRussian},
        {{{"LC_ALL", "C"}, {"LANG", "ru_RU.UTF-8"}}, kEnglish},
        {{{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, kRussian},
        {{{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}}, kEnglish},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru:en"}}, kRussian},
        {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "en_GB:ru"}}, kEnglish},
    };
    for (const auto& c : cases) {
        std::string variables;
        for (const auto& [name, value] : c.variables)
            variables += std::string(name) + "=" + value + " ";
        // Has to be in place before the window is made, as the window picks its language when it
        // starts.
        const app::testing::SessionLocale locale(c.variables);
        {
            // The inner scope closes the window before the settings file is read below.
            auto window = MakeWindow();
            EXPECT_EQ(WhatTheWindowShows(*window), c.shown) << variables;
        }
        // Shows that the settings were really written, which gives the missing "Language" its
        // meaning. The file is shared by all the cases, so a language saved by one would also
        // decide the next.
        EXPECT_TRUE(SavedSettings().contains("InterVal_Second=")) << variables;
        EXPECT_FALSE(SavedSettings().contains("Language")) << variables;
    }
    // A locale without a translation is no mistake of the user, so it falls back silently. A
    // language named by the option or the settings does warn.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST_F(LanguageWindow, AFileNamedAfterTheFullLocaleWinsWithoutCode) {
    AddLanguageFile("de_DE", "Halten");
    AddLanguageFile("pt_BR", "Manter");
    const struct {
        const char* lang;
        const char* hold;
    } cases[] = {
        // de_AT and pt_PT: a language with a file, but no file for the territory.
        {"de_DE.UTF-8", "Halten"}, {"de_AT.UTF-8", "Halten"},    {"pt_BR.UTF-8", "Manter"},
        {"pt_PT.UTF-8", "Manter"}, {"ru_RU.UTF-8", "Удержание"}, {"fr_FR.UTF-8", "Hold"},
    };
    for (const auto& c : cases) {
        const app::testing::SessionLocale locale({{"LANG", c.lang}});
        // The temporary window lives until the end of this statement, long enough for its caption
        // to be read and compared. Each case gets a new window under its own locale.
        EXPECT_EQ(Caption(*MakeWindow(), "btnHold"), c.hold) << c.lang;
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST_F(LanguageWindow, TheLangOptionAndTheUsersKeyWinOverTheLocale) {
    {
        const app::testing::SessionLocale english({{"LANG", "en_US.UTF-8"}});
        options.language = "ru_RU";
        auto window = MakeWindow();
        EXPECT_EQ(WhatTheWindowShows(*window), kRussian);
    }
    EXPECT_FALSE(SavedSettings().contains("Language")) << "the option is for one run";
    // The option would win over the settings key, so it has to go before the key can be tested.
    options.language.reset();
    WriteSettings("[sys]\nLanguage=en_US\n");
    {
        const app::testing::SessionLocale russian({{"LANG", "ru_RU.UTF-8"}});
        auto window = MakeWindow();
        EXPECT_EQ(WhatTheWindowShows(*window), kEnglish);
    }
    WriteSettings("[sys]\nLanguage=ru_RU\n");
    {
        // Uses LC_ALL, the strongest of the locale variables, to show that even that gives way to
        // the saved key.
        const app::testing::SessionLocale english({{"LC_ALL", "en_US.UTF-8"}});
        auto window = MakeWindow();
        EXPECT_EQ(WhatTheWindowShows(*window), kRussian);
    }
    EXPECT_TRUE(SavedSettings().contains("Language=ru_RU"));
}

// "Parameter", a language from the list, OK: the open window, its grid and
// chart texts and the dialogs opened after it change at once, the choice is
// kept, and the next start keeps it over the locale.
TEST_F(LanguageWindow, ChoosingALanguageInTheParameterDialogTranslatesTheOpenWindowAndStays) {
    // A file without its own name is listed by its file name.
    QFile unnamed(DataFolder() + "Language/eo.ini");
    ASSERT_TRUE(unnamed.open(QIODevice::WriteOnly));
    // Names a single button, so that switching to this file can later show which texts change and
    // which stay.
    unnamed.write("[MainFrm]\nbtnHold=Teni\n");
    unnamed.close();
    const app::testing::SessionLocale russian({{"LANG", "ru_RU.UTF-8"}});
    auto window = MakeWindow();
    ASSERT_EQ(WhatTheWindowShows(*window), kRussian);

    struct Seen {
        QStringList listed;
        QString current, label, option;
    };
    // Opens "Parameter", notes what the dialog shows, picks `choice` (when
    // given) and closes with OK or Cancel.
    const auto parameterDialog = [&](const QString& choice, bool ok) {
        Seen seen;
        // `seen` is captured by reference, which holds because the script runs inside the click
        // below, before this helper returns. `choice` and `ok` are copied.
        dialogs.modalScripts.push_back([&seen, choice, ok](QDialog& dialog) {
            auto& frm = dynamic_cast<control::ui::TSetSetParameterFrm&>(dialog);
            for (int i = 0; i < frm.cbbLanguage->count(); ++i)
                seen.listed << frm.cbbLanguage->itemText(i);
            seen.current = frm.cbbLanguage->currentText();
            seen.label = frm.lblLanguage->text();
            seen.option = frm.chk1->text();
            // An empty choice leaves the box on the current language, which is how "OK without a
            // change" is played.
            if (!choice.isEmpty())
                frm.cbbLanguage->setCurrentIndex(frm.cbbLanguage->findText(choice));
            (ok ? frm.btn3 : frm.btn1)->click();
            return dialog.result();
        });
        window->findChild<QAbstractButton*>("btnParameter")->click();
        EXPECT_TRUE(dialogs.modalScripts.empty()) << "the dialog did not open";
        return seen;
    };

    const Seen first = parameterDialog("English", false);
    // The two complete files appear under the names they give themselves, "eo" under its file
    // name. The Russian entry is the current one, as the session's locale chose it.
    EXPECT_EQ(first.listed, (QStringList{"English", "eo", "Русский"}));
    EXPECT_EQ(first.current, "Русский");
    EXPECT_EQ(first.label, "Язык");
    EXPECT_EQ(WhatTheWindowShows(*window), kRussian) << "Cancel switches nothing";
    EXPECT_FALSE(SavedSettings().contains("Language"));

    (void)parameterDialog({}, true);
    EXPECT_FALSE(SavedSettings().contains("Language")) << "OK without a new choice keeps none";

    (void)parameterDialog("English", true);
    EXPECT_EQ(WhatTheWindowShows(*window), kEnglish);
    auto* grid = window->findChild<records::ui::RecordGrid*>("DBGridEh1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->ColumnTitle(2), "Range|Min");
    auto* chart = window->findChild<chart::TrendChartView*>("cht2");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Title(), "Recording of the current function");
    // The English format "The %d Page,Total %d Pages" filled with 1 and 1. The text already on the
    // chart must be rebuilt, not just the format for the next page change.
    EXPECT_EQ(chart->ChartTool2->Text(), "The 1 Page,Total 1 Pages");
    EXPECT_TRUE(SavedSettings().contains("Language=en_US"));

    // Opens the dialog again and cancels it, only to read its texts: a dialog made after the
    // switch must come up in the new language.
    const Seen after = parameterDialog({}, false);
    EXPECT_EQ(after.current, "English");
    EXPECT_EQ(after.label, "Language");
    EXPECT_EQ(after.option, "Skip Repeat Reading");

    // A file that names only some components: those change, the others keep
    // what they show.
    (void)parameterDialog("eo", true);
    EXPECT_EQ(Caption(*window, "btnHold"), "Teni");
    // "Conn" is left from English, the language shown before. The switch back to Russian below
    // must then replace both captions.
    EXPECT_EQ(Caption(*window, "btnConn"), "Conn");
    (void)parameterDialog("Русский", true);
    EXPECT_EQ(WhatTheWindowShows(*window), kRussian);
    // The same grid object as before, so the titles change in place while the grid stays.
    EXPECT_EQ(grid->ColumnTitle(2), "Диапазон|Мин.");
    (void)parameterDialog("English", true);

    window.reset();
    // The locale is still Russian here, so English can only come from the saved choice.
    EXPECT_EQ(WhatTheWindowShows(*MakeWindow()), kEnglish) << "the choice survives a restart";
    // WhatTheWindowShows has been called five times by now, each with a click on "Conn" that found
    // no cable.
    EXPECT_TRUE(dialogs.informations.size() >= 5u);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST_F(ProductWindow, TheLangOptionChoosesEnglishForCaptionsTitlesAndMessages) {
    options.language = "en_US";
    auto window = MakeWindow();
    EXPECT_EQ(Caption(*window, "btnConn"), "Conn");
    EXPECT_EQ(window->Translate("DBGridEh1.Columns.2"), "Range|Min");
    // The placeholders must reach the caller unfilled, since the page numbers are put in later.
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
    // The settings key still says English, so this caption shows the option winning. With the
    // option reset, the next window must be English again.
    EXPECT_EQ(Caption(*MakeWindow(), "btnConn"), "Подключить");
    options.language.reset();
    EXPECT_EQ(Caption(*MakeWindow(), "btnConn"), "Conn") << "the option is not saved";
}

TEST_F(ProductWindow, ALanguageWithoutAFileKeepsTheDesignedTextsWithOneWarning) {
    options.language = "de_DE";
    auto window = MakeWindow();
    // Texts given in the design are English, so a missing translation leaves a usable window.
    EXPECT_EQ(Caption(*window, "btnConn"), "Conn");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("de_DE.ini"));
    EXPECT_FALSE(warnings[0].contains('\n'));
}

TEST_F(ProductWindow, ALanguageNameFromTheSettingsCannotReachOutsideTheLanguageFolder) {
    // Lies one level above the language files: "Language/" + "../evil" + ".ini" would lead exactly
    // here. Had the name been followed, the button would read "EVIL".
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
    // The warning says that the name was refused, which differs from the one for a missing file,
    // so the test cannot pass merely because nothing was found.
    EXPECT_TRUE(warnings[0].contains("refused"));
}

// --- device access help ------------------------------------------------------

class DeviceAccess : public platform::hid::testing_support::FakeSysfs {
protected:
    void SetUp() override {
        // The base goes first, so that the options copy roots_ as its set-up leaves them. They
        // must be copied before a window is made from the options.
        FakeSysfs::SetUp();
        options.sysfsRoots = roots_;
    }
    OwnBus bus;
    ScriptedDialogs dialogs;
    app::WindowOptions options;
};

TEST_F(DeviceAccess, ACableTheUserMayNotOpenGetsTheAccessHelp) {
    // The 3 names the device node, dev/hidraw3 under the test's own root. Its mode is then set to
    // 0, so that opening it is denied.
    AddUsbHidraw(3, "0003:000010C4:0000EA80");
    ::chmod((root_ / "dev" / "hidraw3").c_str(), 0);
    options.language = "en_US";
    ConsoleWindow window(options);
    {
        // Mode 0 does not stop a process that may override file permissions, such as one run by
        // root. The guard lasts for the click only and is gone before the checks.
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
    // The help tells the user to use this rules file, so it must really be there in the data
    // folder.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(window.Folders().dataFolder) +
                              "udev/60-ohmwise.rules"));
}

TEST_F(DeviceAccess, ACableTheUserMayOpenLeavesTheGeneralMessage) {
    // The same cable as above, but the node keeps its permissions, so the access help would be
    // misleading here.
    AddUsbHidraw(3, "0003:000010C4:0000EA80");
    ConsoleWindow window(options);
    const platform::hid::testing_support::WithoutFileOverride asADesktopUser;
    window.actConnExecute();
    ASSERT_EQ(dialogs.informations.size(), 1u);
    // Compared with the window's own translation, because no language is set and the text depends
    // on the session.
    EXPECT_EQ(dialogs.informations[0], window.Translate("Message1"));
}

}  // namespace

#include "ProductWindowTest.moc"
