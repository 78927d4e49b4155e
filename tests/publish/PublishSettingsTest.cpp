// Section "MQTT" of the console's settings, read the way both programs read
// their publishing settings: which password files are read, what is said
// about them, and an address that carries a secret.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "publish/PublishSettings.h"
#include "publish/RemoteMeters.h"
#include "tests/publish/Notices.h"
#include "tests/support/TestBroker.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::publish {
namespace {

using support::WaitUntil;
using testing::Notices;

class PublishSettingsFile : public ::testing::Test {
protected:
    // sys.ini with section "MQTT" for a broker nobody runs, the user "meter"
    // and this password file.
    PublishSettings Settings(const std::string& passwordFile, const std::string& url = "") {
        const std::string ini = folder_.filePath("sys.ini").toStdString();
        const std::string address =
            url.empty() ? "mqtt://127.0.0.1:" + std::to_string(port_) + "/lab" : url;
        EXPECT_TRUE(support::WriteFile(ini, "[MQTT]\r\nUrl=" + address +
                                                "\r\nUser=meter\r\nPasswordFile=" + passwordFile +
                                                "\r\n"));
        return ReadPublishSettings(ini);
    }
    std::string Path(const char* name) { return folder_.filePath(name).toStdString(); }
    std::string Password(const char* name, const std::string& bytes, mode_t mode) {
        const std::string path = Path(name);
        EXPECT_TRUE(support::WriteFile(path, bytes));
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    QTemporaryDir folder_;
    uint16_t port_ = support::FreeLoopbackPort();
};

// Only a regular file of a few KiB is read: a FIFO would hold the program
// (the console before its window appears) until something writes to it, and
// a device may never end.
TEST_F(PublishSettingsFile, OnlyARegularFileOfAFewKiBIsRead) {
    // A FIFO with a writer of the test's own: read, it would not even wait.
    const std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "from a fifo\n", 12), 12);
    const struct {
        std::string file;
        const char* says;  // empty: read
        const char* password;
    } kCases[] = {
        {Password("right", "right horse\r\nsecond line\n", 0600), "", "right horse"},
        {Password("full", std::string(4095, 'p') + "\n", 0600), "", nullptr},
        {Password("large", std::string(4097, 'p'), 0600), "larger than 4 KiB", nullptr},
        {Password("empty", "", 0600), "is empty", nullptr},
        {fifo, "no regular file", nullptr},
        {"/dev/zero", "no regular file", nullptr},
        {folder_.path().toStdString(), "no regular file", nullptr},
        {Path("missing"), "No such file or directory", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        std::string error;
        const auto options = MqttOptionsFor(Settings(c.file), &error);
        if (c.says[0] == '\0') {
            ASSERT_TRUE(options) << error;
            EXPECT_EQ(options->user, "meter");
            EXPECT_EQ(options->password,
                      c.password ? std::string(c.password) : std::string(4095, 'p'));
            continue;
        }
        EXPECT_FALSE(options);
        EXPECT_NE(error.find("password file " + c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    ::close(writer);
}

// As ssh does for a key: a password others may read is used, and the person
// is told once, by the publisher that takes it.
TEST_F(PublishSettingsFile, APasswordOthersCanReadIsUsedAndSaidOnce) {
    const struct {
        const char* name;
        mode_t mode;
        size_t warnings;
    } kCases[] = {
        {"own", 0600, 0},    {"owner-reads-only", 0400, 0}, {"group", 0640, 1},
        {"others", 0604, 1}, {"everyone", 0644, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string file = Password(c.name, "right horse\n", c.mode);
        std::string error;
        auto options = MqttOptionsFor(Settings(file), &error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->password, "right horse");
        Notices said;
        options->say = said.Sink();
        {
            MqttPublisher publisher(*options);
            // The broker is away: that is said as well, after the warning.
            EXPECT_TRUE(WaitUntil([&] { return !said.Containing("is away").empty(); }));
        }
        const auto warnings = said.Containing("can be read by");
        ASSERT_EQ(warnings.size(), c.warnings);
        if (c.warnings > 0) {
            EXPECT_NE(warnings[0].find(file), std::string::npos) << warnings[0];
            EXPECT_EQ(warnings[0].find("right horse"), std::string::npos) << warnings[0];
        }
    }
}

TEST_F(PublishSettingsFile, AnAddressWithAPasswordIsRefusedWithoutIt) {
    const std::string file = Password("right", "right horse\n", 0600);
    for (const char* url : {"mqtt://meter:SECRET@127.0.0.1/lab", "mqtts://SECRET@broker/lab"}) {
        SCOPED_TRACE(url);
        std::string error;
        EXPECT_FALSE(MqttOptionsFor(Settings(file, url), &error));
        EXPECT_NE(error.find("no user name or password"), std::string::npos) << error;
        EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
    }
}

// The view of remote meters reads the same settings with a filter for its
// address, and logs in as the publisher does.
TEST_F(PublishSettingsFile, AViewTakesAFilterAndTheSameLogin) {
    const std::string file = Password("right", "right horse\n", 0644);
    support::TestBroker broker("meter", "right horse");
    ASSERT_TRUE(broker.Start());
    const std::string url = broker.Url("lab/#").toStdString();
    std::string error;
    EXPECT_FALSE(MqttOptionsFor(Settings(file, url), &error));
    auto options = RemoteOptionsFor(Settings(file, url), &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->broker.topic, "lab/#");
    EXPECT_EQ(options->user, "meter");
    EXPECT_EQ(options->password, "right horse");
    EXPECT_NE(options->warning.find("can be read by others"), std::string::npos);

    Notices said;
    options->say = said.Sink();
    {
        RemoteMeters view(*options);
        EXPECT_TRUE(WaitUntil([&] { return view.Connected(); })) << said.Joined();
    }
    EXPECT_EQ(said.Count("can be read by others"), 1);

    // A wrong password is refused by the broker, and said once.
    const std::string wrong = Password("wrong", "wrong horse\n", 0600);
    options = RemoteOptionsFor(Settings(wrong, url), &error);
    ASSERT_TRUE(options) << error;
    Notices refused;
    options->say = refused.Sink();
    options->firstRetry = std::chrono::milliseconds(20);
    RemoteMeters view(*options);
    EXPECT_TRUE(WaitUntil([&] { return refused.Count("refused the connection") == 1; }))
        << refused.Joined();
    EXPECT_FALSE(view.Connected());
    EXPECT_EQ(refused.Joined().find("wrong horse"), std::string::npos);

    // Neither a publishing address nor a missing password file make a view.
    EXPECT_FALSE(RemoteOptionsFor(Settings(file, "mqtt://h/lab/#/x"), &error));
    EXPECT_NE(error.find("whole levels"), std::string::npos) << error;
    EXPECT_FALSE(RemoteOptionsFor(Settings(Path("missing"), url), &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
}  // namespace ohmwise::publish
