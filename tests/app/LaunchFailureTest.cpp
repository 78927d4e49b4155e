// The console as a process: one that cannot serve its virtual-bus socket
// says why on standard error and exits with status 2, also where no window
// can be shown; a quit signal ends it even while a dialog waits, and also
// when its settings cannot be saved.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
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
// click; SIGTERM must still end the console, its settings written. Nothing
// was recorded, so no journal was opened that the next start could offer.
// A copy of the console in a folder of its own keeps
// its settings there, where no other test's console writes them.
TEST(QuitSignal, EndsTheConsoleWhileAMessageBoxWaits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    const std::filesystem::path program = root / "program" / "ohmwise";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(OHMWISE_CONSOLE, program);
    const std::filesystem::path settings = program.parent_path() / "SystemIni" / "sys.ini";
    const std::filesystem::path journals = root / "state" / "ohmwise";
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
    EXPECT_TRUE(!std::filesystem::exists(journals) || std::filesystem::is_empty(journals))
        << "a journal without a row was left";
}

// A user who can write neither beside the program nor in a home folder it
// cannot even read: the settings' save at the end fails. A quit signal must
// still end the console, the failure said on standard error, not in a box
// that nobody answers. Run as `nobody` (the suite runs as root in CI) under
// a process limit, so that whatever such a console starts stays bounded.
TEST(QuitSignal, EndsTheConsoleOfAUserWhoCannotSaveTheSettings) {
    const passwd* nobody = ::getpwnam("nobody");
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    const QString prlimit = QStandardPaths::findExecutable("prlimit");
    if (::geteuid() != 0 || nobody == nullptr || setpriv.isEmpty() || prlimit.isEmpty()) {
        GTEST_SKIP() << "needs root, the user nobody, setpriv and prlimit to run the console "
                        "as an unprivileged user";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    const std::filesystem::path program = root / "program" / "ohmwise";
    const std::filesystem::path home = root / "home";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::create_directories(home);
    std::filesystem::copy_file(OHMWISE_CONSOLE, program);
    // Root's folders: the program's open to all but writable by root only,
    // the home folder closed to everyone else.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(program.parent_path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);

    QProcess console;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(name);
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    console.setProcessEnvironment(environment);
    const QString user = QString::number(nobody->pw_uid);
    const QString group = QString::number(nobody->pw_gid);
    console.start(prlimit, {"--nproc=256", "--", setpriv, "--reuid=" + user, "--regid=" + group,
                            "--clear-groups", QString::fromStdString(program.string())});
    ASSERT_TRUE(console.waitForStarted(30000));
    // Up and waiting for the person, as the signal finds it.
    ASSERT_FALSE(console.waitForFinished(3000)) << console.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    const bool ended = console.waitForFinished(5000);
    if (!ended) {
        console.kill();
        console.waitForFinished(30000);
    }
    const std::string said = console.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "the console goes on after SIGTERM\n" << said;
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    const std::string settings = (home / ".config" / "ohmwise" / "SystemIni" / "sys.ini").string();
    EXPECT_NE(
        said.find("ohmwise: Unable to write to " + settings + "; the settings were not saved"),
        std::string::npos)
        << said;
}

}  // namespace
