#pragma once
// A real MQTT broker (Debian's mosquitto) for one test: on a free loopback
// port, with its own configuration and persistence folder in a temporary
// folder, started and stopped by the test. Restart() keeps the port and the
// broker's saved state, as a broker restarted by its service manager does;
// RestartForgetting() keeps only the port.
// A subscriber is mosquitto_sub with a persistent session, so that what is
// published while it reconnects waits for it at the broker.

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/EventLoop.h"

namespace ohmwise::support {

// Where two lists of texts part: "" when they are equal, else the first
// index that differs with both texts, for a message that fits on a line.
inline std::string FirstDifference(const QStringList& actual, const QStringList& expected) {
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const QString a = i < actual.size() ? actual[i] : "(none)";
        const QString e = i < expected.size() ? expected[i] : "(none)";
        if (a != e) {
            return QString("%1 texts, %2 expected; at %3: %4 instead of %5")
                .arg(actual.size())
                .arg(expected.size())
                .arg(i)
                .arg(a.left(60), e.left(60))
                .toStdString();
        }
    }
    return {};
}

// What a subscriber received, read as QoS 1 promises it: every message at
// least once and in order. A message whose acknowledgement a broker's stop
// cut off is sent once more after the reconnection; such a repeat can only
// be of a message that was in flight then, so none newer than `window`
// past it has arrived yet.
struct Deliveries {
    QStringList firstArrivals;
    int repeats = 0;
    int lateRepeats = 0;  // repeats of messages older than the window: a fault
};

inline Deliveries ReadDeliveries(const QStringList& payloads, const QStringList& order,
                                 qsizetype window) {
    Deliveries result;
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < order.size(); ++i) position.insert(order[i], i);
    qsizetype newest = -1;
    QSet<QString> seen;
    for (const QString& payload : payloads) {
        const qsizetype at = position.value(payload, -1);
        if (seen.contains(payload)) {
            ++result.repeats;
            if (at < newest - window) ++result.lateRepeats;
            continue;
        }
        seen.insert(payload);
        result.firstArrivals << payload;
        newest = std::max(newest, at);
    }
    return result;
}

// A loopback port nobody listens on right now.
inline uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool Accepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

class TestBroker {
public:
    // With a user, only that user with that password may connect.
    explicit TestBroker(const QString& user = {}, const QString& password = {})
        : port_(FreeLoopbackPort()) {
        QStringList config{
            QString("listener %1 127.0.0.1").arg(port_),
            "persistence true",
            // A subscriber that reads late must not lose what waits for it.
            "max_queued_messages 0",
            "persistence_location " + folder_.path() + "/",
            // As root the broker would become the user "mosquitto", who may
            // not write the persistence folder.
            QString("user ") + ::getpwuid(::getuid())->pw_name,
            // The usual log, and each subscription ("CLIENT QOS FILTER"),
            // so that a test can tell what a client subscribed to.
            "log_type error",
            "log_type warning",
            "log_type notice",
            "log_type information",
            "log_type subscribe",
        };
        if (user.isEmpty()) {
            config << "allow_anonymous true";
        } else {
            const QString passwords = folder_.filePath("passwords");
            ChildProcess::Run({"mosquitto_passwd", "-b", "-c", passwords.toStdString(),
                               user.toStdString(), password.toStdString()});
            config << "allow_anonymous false"
                   << "password_file " + passwords;
        }
        QFile file(folder_.filePath("mosquitto.conf"));
        file.open(QIODevice::WriteOnly);
        file.write(config.join('\n').toUtf8() + '\n');
    }
    ~TestBroker() { Stop(); }

    bool Start() {
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"mosquitto", "-c",
                                     folder_.filePath("mosquitto.conf").toStdString()},
            false, folder_.filePath("broker.log").toStdString());
        return process_->Started() && WaitUntil([this] { return Accepts(port_); });
    }
    void Stop() {
        // SIGTERM: it saves its state, as on a service stop.
        process_.reset();
    }
    bool Restart() {
        Stop();
        return Start();
    }
    // A broker that lost what it had saved (retained messages, sessions), as
    // one without persistence comes back: on the same port, with nothing.
    bool RestartForgetting() {
        Stop();
        QDir(folder_.path()).remove("mosquitto.db");
        return Start();
    }

    uint16_t Port() const { return port_; }
    QString Url(const QString& topic) const {
        return QString("mqtt://127.0.0.1:%1/%2").arg(port_).arg(topic);
    }
    QString Log() const {
        QFile file(folder_.filePath("broker.log"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

private:
    QTemporaryDir folder_;
    uint16_t port_;
    std::unique_ptr<ChildProcess> process_;
};

// mosquitto_sub on one topic: each message a line "TOPIC PAYLOAD", the
// payload as it is or, for binary payloads (a cable's frames), in hex.
class TestSubscriber {
public:
    enum class Payload { Text, Hex };

    TestSubscriber(const TestBroker& broker, const QString& topic, Payload shown = Payload::Text)
        : port_(broker.Port()),
          hex_(shown == Payload::Hex),
          process_(Arguments(topic.toStdString(), hex_), true) {}

    // Whether the subscription is in place: a probe message published to
    // the broker comes back.
    bool Ready() {
        const QString probe =
            QString(kProbe) + (hex_ ? " " + QByteArray("probe").toHex() : " probe");
        for (int attempt = 0; attempt < 50; ++attempt) {
            ChildProcess::Run({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port_),
                               "-t", kProbe, "-m", "probe", "-q", "1"});
            if (WaitUntil([&] { return Lines().contains(probe); }, std::chrono::milliseconds(200)))
                return true;
        }
        return false;
    }
    // The payloads of one topic, in arrival order.
    QStringList Payloads(const QString& topic) {
        QStringList payloads;
        for (const QString& line : Lines()) {
            if (line.startsWith(topic + ' ')) payloads << line.mid(topic.size() + 1);
        }
        return payloads;
    }
    // Lines so far, read from the process.
    const QStringList& Lines() {
        pending_ += process_.ReadOutput();
        for (size_t end = pending_.find('\n'); end != std::string::npos;
             end = pending_.find('\n')) {
            lines_ << QString::fromUtf8(pending_.substr(0, end)).trimmed();
            pending_.erase(0, end + 1);
        }
        return lines_;
    }
    // Until `count` different payloads have come.
    bool WaitForPayloads(const QString& topic, qsizetype count,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return WaitUntil(
            [&] {
                const QStringList payloads = Payloads(topic);
                return QSet<QString>(payloads.begin(), payloads.end()).size() >= count;
            },
            limit);
    }

private:
    std::vector<std::string> Arguments(const std::string& topic, bool hex) const {
        std::vector<std::string> arguments{
            "mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port_), "-t",
            topic,           "-t", kProbe};
        if (hex) {
            arguments.insert(arguments.end(), {"-F", "%t %x"});
        } else {
            arguments.push_back("-v");
        }
        arguments.insert(arguments.end(),
                         {"-q", "1", "-c", "-i", "ohmwise-test-" + std::to_string(::getpid())});
        return arguments;
    }

    static constexpr const char* kProbe = "ohmwise-test/probe";
    uint16_t port_;
    bool hex_;
    ChildProcess process_;
    std::string pending_;
    QStringList lines_;
};

// The first `count` messages of `topic` (a retained one first), each as
// mosquitto_sub prints it with `format` ("%p" the payload, "%x" it in hex),
// by a subscriber of its own; fewer when they do not come within `limit`.
// The event loop runs meanwhile: the messages may be this process's own.
// The subscriber ends by itself, after `count` messages or `seconds`.
inline QStringList FirstMessages(const TestBroker& broker, const std::string& topic, int count = 1,
                                 const char* format = "%p", int seconds = 5) {
    ChildProcess sub(
        {"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()), "-t", topic, "-C",
         std::to_string(count), "-W", std::to_string(seconds), "-F", format},
        true);
    std::string output;
    WaitUntil(
        [&] {
            output += sub.ReadOutput();
            return std::count(output.begin(), output.end(), '\n') >= count;
        },
        std::chrono::seconds(seconds + 1));
    sub.Wait();
    output += sub.ReadOutput();
    return QString::fromStdString(output).split('\n', Qt::SkipEmptyParts);
}

}  // namespace ohmwise::support
