#pragma once
// ohmwise-log as a person or a script starts it: a process with arguments,
// its standard output and error read as lines.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "tests/support/TestBroker.h"
#include "tests/support/VirtualMeterProcess.h"

namespace ohmwise::logger::testing {

using support::WaitUntil;

// Without a display, as on a test rig or over ssh.
inline QProcessEnvironment HeadlessEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    return environment;
}

class LoggerProcess {
public:
    explicit LoggerProcess(const QStringList& arguments,
                           const QProcessEnvironment& environment = HeadlessEnvironment()) {
        process_.setProcessEnvironment(environment);
        process_.start(OHMWISE_LOG, arguments);
        process_.waitForStarted();
    }
    ~LoggerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    qint64 Pid() const { return process_.processId(); }
    const QStringList& Out() {
        while (process_.canReadLine()) out_ << QString::fromUtf8(process_.readLine()).chopped(1);
        return out_;
    }
    QStringList Err() {
        err_ += QString::fromUtf8(process_.readAllStandardError());
        return err_.split('\n', Qt::SkipEmptyParts);
    }
    bool WaitForLines(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return WaitUntil([&] { return Out().size() >= count || Ended(); }, limit) &&
               Out().size() >= count;
    }
    bool WaitForErr(const QString& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return WaitUntil([&] { return Err().join('\n').contains(text) || Ended(); }, limit) &&
               Err().join('\n').contains(text);
    }
    // Until `count` lines of standard error hold `text`.
    bool WaitForErrLines(const QString& text, qsizetype count,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return WaitUntil([&] { return Err().filter(text).size() >= count || Ended(); }, limit) &&
               Err().filter(text).size() >= count;
    }
    bool Ended() { return process_.state() == QProcess::NotRunning; }
    // The exit status once it ended by itself; -1 when it had to be killed.
    int Finish(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        if (!WaitUntil([&] { return Ended(); }, limit)) return -1;
        process_.waitForFinished();
        Out();
        if (process_.bytesAvailable() > 0) out_ << QString::fromUtf8(process_.readAll());
        Err();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // Once it ended its id is 0, and kill(0) would signal the test's own group.
    void Signal(int signal) {
        if (const auto pid = static_cast<pid_t>(process_.processId()); pid > 0) ::kill(pid, signal);
    }

private:
    QProcess process_;
    QStringList out_;
    QString err_;
};

// A cable served by a device process over the virtual-bus socket.
using VirtualMeter = support::VirtualMeterProcess;

// The "number" of each JSON line, in order.
inline std::vector<int64_t> NumbersOf(const QStringList& jsonLines) {
    std::vector<int64_t> numbers;
    for (const QString& line : jsonLines) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        numbers.push_back(object.value("number").toInteger(-1));
    }
    return numbers;
}

inline std::vector<int64_t> OneTo(int64_t last) {
    std::vector<int64_t> numbers;
    for (int64_t n = 1; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

}  // namespace ohmwise::logger::testing
