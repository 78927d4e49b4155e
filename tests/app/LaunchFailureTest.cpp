// The console as a process: one that cannot serve its virtual-bus socket
// says why on standard error and exits with status 2, also where no window
// can be shown; a quit signal ends it even while a dialog waits.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <string>

#include "platform/hid/VirtualHidBus.h"
#include "platform/hid/VirtualSocketServer.h"

namespace {

using namespace ohmwise;

TEST(LaunchFailure, ABusySocketOrAFileAtItsPathEndsTheConsoleWithTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = (dir.path() + "/not-a-socket").toStdString();
    std::ofstream(file) << "text";
    const std::string busy = (dir.path() + "/busy.sock").toStdString();
    std::string error;
    const auto listener = platform::hid::VirtualSocketServer::Listen(
        std::make_shared<platform::hid::VirtualHidBus>(), busy, &error);
    ASSERT_TRUE(listener) << error;

    for (const std::string& path : {file, busy}) {
        SCOPED_TRACE(path);
        QProcess console;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_STATE_HOME", dir.path());
        console.setProcessEnvironment(environment);
        console.start(OHMWISE_CONSOLE, {"--virtual-bus", QString::fromStdString(path)});
        ASSERT_TRUE(console.waitForStarted(30000));
        const bool ended = console.waitForFinished(30000);
        if (!ended) console.kill();
        ASSERT_TRUE(ended) << "the console waits instead of exiting";
        EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(console.exitCode(), 2);
        const std::string said = console.readAllStandardError().toStdString();
        EXPECT_NE(said.find("ohmwise: Cannot serve virtual devices on " + path), std::string::npos)
            << said;
    }
}

// "Conn" without a cable leaves the "no cable" box open, waiting for a
// click; SIGTERM must still end the console, its settings written.
TEST(QuitSignal, EndsTheConsoleWhileAMessageBoxWaits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path settings =
        std::filesystem::path(OHMWISE_CONSOLE).parent_path() / "SystemIni" / "sys.ini";
    QProcess console;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_STATE_HOME", dir.path());
    console.setProcessEnvironment(environment);
    console.start(OHMWISE_CONSOLE, {"--connect"});
    ASSERT_TRUE(console.waitForStarted(30000));
    // The box is up once the window has tried to connect; without the
    // signal the console would wait here for good.
    EXPECT_FALSE(console.waitForFinished(3000));
    const auto signalled = std::filesystem::file_time_type::clock::now();
    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    const bool ended = console.waitForFinished(30000);
    if (!ended) console.kill();
    ASSERT_TRUE(ended) << "the console goes on after SIGTERM";
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    ASSERT_TRUE(std::filesystem::exists(settings));
    EXPECT_GE(std::filesystem::last_write_time(settings), signalled - std::chrono::seconds(1));
}

}  // namespace
