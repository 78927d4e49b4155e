// The main window on a small screen with a window manager (openbox on an
// Xvfb of 1024×700): it opens within the screen, frame included, comes back
// where and as large as it was closed, and its close asks about rows no
// Save wrote, whether Ctrl+Q or the window manager closes it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/dialogs/Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MeterControlFixture.h"
#include "tests/app/XdoKeys.h"

namespace ohmwise::app::testing {
namespace {

// The suite's X server, asked for before main() starts it.
const bool kSmallScreen = [] {
    ::setenv("OHMWISE_X11_SCREEN", "1024x700x24", 1);
    ::setenv("OHMWISE_X11_WINDOW_MANAGER", "openbox", 1);
    return true;
}();

class WindowPlace : public ::testing::Test {
protected:
    WindowPlace() { QApplication::setApplicationName("Orvel DM"); }

    // A window as a person's start brings it up, shown and framed.
    std::unique_ptr<ConsoleWindow> Open(const char* language = "en_US") {
        WindowOptions options;
        options.language = language;
        options.folders =
            control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString());
        options.folders->settingsFolder = settingsFile.Folder();
        auto window = std::make_unique<ConsoleWindow>(options);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(WaitUntil([&] { return !Framed(*window).isEmpty(); }))
            << "the window manager framed nothing";
        return window;
    }
    // The frame's place; empty until the window manager has framed the window.
    static QRect Framed(QWidget& window) {
        const QMargins frame = window.windowHandle()->frameMargins();
        return frame.isNull() ? QRect() : window.frameGeometry();
    }
    static QRect Screen(QWidget& window) { return window.screen()->availableGeometry(); }
    static bool OnScreen(QWidget& window) {
        return !Framed(window).isEmpty() && Screen(window).contains(Framed(window));
    }
    static QSplitter& Split(QWidget& window) { return *window.findChild<QSplitter*>("splitMain"); }
    static void Close(QWidget& window) {
        auto* close = window.findChild<QAbstractButton*>("btnClose");
        ASSERT_NE(close, nullptr);
        close->click();
        ASSERT_FALSE(window.isVisible());
    }
    static std::string Text(const QRect& rect) {
        return QString("%1,%2 %3x%4")
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height())
            .toStdString();
    }

    OwnBus bus;
    SettingsFileScope settingsFile;
    platform::dialogs::ScriptedDialogs dialogs;
};

TEST_F(WindowPlace, TheFirstWindowOpensWithinTheScreenFrameIncluded) {
    const auto window = Open();
    EXPECT_TRUE(WaitUntil([&] { return OnScreen(*window); }))
        << Text(Framed(*window)) << " on " << Text(Screen(*window));
}

// The place is kept with the settings when the window closes: its normal
// place and size, whether it was maximised, and the splitter.
TEST_F(WindowPlace, TheWindowComesBackAsItWasClosed) {
    const QRect place(12, 60, 1000, 560);
    {
        const auto first = Open();
        first->setGeometry(place);
        ASSERT_TRUE(WaitUntil([&] { return first->geometry() == place; }))
            << Text(first->geometry());
        QSplitter& split = Split(*first);
        split.setSizes({560, split.width() - 560 - split.handleWidth()});
        ASSERT_EQ(split.sizes().value(0), 560);
        Close(*first);
    }
    {
        const auto second = Open();
        EXPECT_TRUE(WaitUntil([&] { return second->geometry() == place; }))
            << Text(second->geometry());
        EXPECT_EQ(Split(*second).sizes().value(0), 560);
        second->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return second->isMaximized(); }));
        Close(*second);
    }
    const auto third = Open();
    EXPECT_TRUE(WaitUntil([&] { return third->isMaximized(); }));
    EXPECT_EQ(third->normalGeometry(), place) << Text(third->normalGeometry());
    EXPECT_TRUE(WaitUntil([&] { return OnScreen(*third); })) << Text(Framed(*third));
}

// A place from a larger screen, or one that is no longer there, is not
// where the window opens: it comes onto the screen there is.
TEST_F(WindowPlace, AKeptPlaceOffThisScreenOpensOnIt) {
    const struct {
        const char* what;
        const char* keys;
    } kPlaces[] = {
        {"right of and below this screen",
         "WindowLeft=1800\nWindowTop=1200\nWindowWidth=900\nWindowHeight=560\n"},
        {"larger than this screen",
         "WindowLeft=0\nWindowTop=0\nWindowWidth=1900\nWindowHeight=1180\n"},
        {"partly left of this screen",
         "WindowLeft=-300\nWindowTop=100\nWindowWidth=1000\nWindowHeight=500\n"},
    };
    for (const auto& p : kPlaces) {
        SCOPED_TRACE(p.what);
        settingsFile.Write(std::string("[sys]\n") + p.keys + "WindowMaximized=0\n");
        const auto window = Open();
        EXPECT_TRUE(WaitUntil([&] { return OnScreen(*window); }))
            << Text(Framed(*window)) << " on " << Text(Screen(*window));
        EXPECT_FALSE(window->isMaximized());
    }
}

// Ctrl+Q and the window manager's close button ask as "Close" does:
// Cancel keeps the window and its rows, Discard lets it close.
TEST_F(WindowPlace, CtrlQAndTheWindowManagersCloseAskAboutUnsavedRows) {
    const auto ctrlQ = [](QWidget& window) { PressKeys(window, {"ctrl+q"}); };
    const struct {
        const char* what;
        const char* language;
        std::function<void(QWidget&)> close;
    } kCloses[] = {
        {"Ctrl+Q", "en_US", ctrlQ},
        // The Russian captions are wider: on this screen "Close" is in the
        // tool bar's overflow menu, and its key still closes.
        {"Ctrl+Q in Russian", "ru_RU", ctrlQ},
        {"the window manager's close", "en_US",
         [](QWidget& window) {
             const QString id = QString::number(window.winId());
             ASSERT_EQ(QProcess::execute("wmctrl", {"-i", "-c", id}), 0);
         }},
    };
    for (const auto& c : kCloses) {
        SCOPED_TRACE(c.what);
        const auto window = Open(c.language);
        auto& table = window->DM().cdsRecords;
        table.AppendRecord({.stamp = std::chrono::system_clock::now(),
                            .rangeMin = 0,
                            .rangeMax = 6,
                            .mainText = "1.000",
                            .mainUnit = "VDC"});
        for (const auto answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
            QString asked;
            dialogs.modalScripts.push_back([&asked, answer](QDialog& dialog) {
                auto& box = dynamic_cast<QMessageBox&>(dialog);
                asked = box.text();
                box.button(answer)->click();
                return box.result();
            });
            c.close(*window);
            ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); })) << "nothing was asked";
            EXPECT_EQ(asked, window->Translate("CloseQuestion"));
            if (answer == QMessageBox::Cancel) {
                ProcessFor(std::chrono::milliseconds(200));
                EXPECT_TRUE(window->isVisible());
                EXPECT_EQ(table.RowCount(), 1);
            }
        }
        EXPECT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
    }
}

}  // namespace
}  // namespace ohmwise::app::testing
