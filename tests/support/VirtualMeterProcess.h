#pragma once
// ohmwise-virtual-meter as a process of its own: a CP2110 cable with the
// stand-in meter, plugged into the bus that serves a socket, pulled and
// plugged back on the process's standard input. The test's CMake target
// names the program in OHMWISE_VIRTUAL_METER.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>

#include "tests/support/EventLoop.h"

namespace ohmwise::support {

class VirtualMeterProcess {
public:
    // Without a path and serial, the device process's own; without a dial
    // position, V DC.
    explicit VirtualMeterProcess(const QString& socket, const QString& path = {},
                                 const QString& serial = {}, int dial = 0) {
        QStringList arguments{socket};
        if (!path.isEmpty()) arguments << "--path" << path;
        if (!serial.isEmpty()) arguments << "--serial" << serial;
        if (dial != 0) arguments << "--dial" << QString::number(dial);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(OHMWISE_VIRTUAL_METER, arguments);
    }
    ~VirtualMeterProcess() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    VirtualMeterProcess(const VirtualMeterProcess&) = delete;
    VirtualMeterProcess& operator=(const VirtualMeterProcess&) = delete;

    // Sends "unplug", "plug" or "quit" and whether the answer starts so.
    bool Tell(const char* command, const QString& expected) {
        process_.write(QByteArray(command) + '\n');
        return NextLine().startsWith(expected);
    }
    QString NextLine() {
        WaitUntil(
            [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    // Waits until the cable is plugged in. A program started just before
    // may not serve its socket yet: a refusal is tried again.
    bool Plugged(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            WaitUntil(
                [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                std::chrono::seconds(5));
            if (process_.state() == QProcess::NotRunning && !process_.canReadLine()) return false;
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith("plugged")) return true;
            if (line.startsWith("refused")) {
                ProcessFor(std::chrono::milliseconds(100));
                process_.write("plug\n");
            }
        }
        return false;
    }

private:
    QProcess process_;
};

}  // namespace ohmwise::support
