// The console as a process: one that cannot serve its virtual-bus socket
// says why on standard error and exits with status 2, also where no window
// can be shown; a quit signal ends it even while a dialog waits.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/hid/VirtualHidBus.h"
#include "platform/hid/VirtualSocketServer.h"
#include "tests/support/WholeFile.h"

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

using support::ReadFile;

// "Conn" without a cable leaves the "no cable" box open, waiting for a
// click; SIGTERM must still end the console, its settings written and its
// journal marked clean. A copy of the console in a folder of its own keeps
// its settings there, where no other test's console writes them.
TEST(QuitSignal, EndsTheConsoleWhileAMessageBoxWaits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    const std::filesystem::path program = root / "program" / "ohmwise";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(OHMWISE_CONSOLE, program);
    const std::filesystem::path settings = program.parent_path() / "SystemIni" / "sys.ini";
    const std::filesystem::path journal = root / "state" / "ohmwise" / "records.journal";
    QProcess console;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_STATE_HOME", QString::fromStdString((root / "state").string()));
    console.setProcessEnvironment(environment);
    console.start(QString::fromStdString(program.string()), {"--connect"});
    ASSERT_TRUE(console.waitForStarted(30000));
    // The box is up once the window has tried to connect; without the
    // signal the console would wait here for good.
    EXPECT_FALSE(console.waitForFinished(3000));
    ASSERT_FALSE(std::filesystem::exists(settings)) << "written before the signal";
    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    const bool ended = console.waitForFinished(30000);
    if (!ended) console.kill();
    ASSERT_TRUE(ended) << "the console goes on after SIGTERM";
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    const std::string written = ReadFile(settings);
    EXPECT_NE(written.find("[sys]"), std::string::npos) << written;
    EXPECT_NE(written.find("InterVal_Second=10"), std::string::npos) << written;
    EXPECT_NE(written.find("Duration_Minute=60"), std::string::npos) << written;
    // The journal's last entry is the clean mark: no payload, type 5.
    const std::string entries = ReadFile(journal);
    ASSERT_GE(entries.size(), 8u + 7u);
    EXPECT_EQ(entries.substr(entries.size() - 7, 3), std::string("\0\0\x05", 3));
}

}  // namespace
