#pragma once
// ohmwise-virtual-meter as a process of its own: a CP2110 cable with the
// stand-in meter, plugged into the bus that serves a socket.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>

#include "tests/support/EventLoop.h"

namespace ohmwise::app::testing {

class VirtualMeterProcess {
public:
    // `path` and `serial` as the cable reports them; empty: the device's own.
    VirtualMeterProcess(const QString& socket, const QString& path = {},
                        const QString& serial = {}) {
        QStringList arguments{socket};
        if (!path.isEmpty()) arguments << "--path" << path;
        if (!serial.isEmpty()) arguments << "--serial" << serial;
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

    // Waits until the cable is plugged in. A program started just before
    // may not serve its socket yet: a refusal is tried again.
    bool Plugged(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            support::WaitUntil(
                [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                std::chrono::seconds(5));
            if (process_.state() == QProcess::NotRunning && !process_.canReadLine()) return false;
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith("plugged")) return true;
            if (line.startsWith("refused")) {
                support::ProcessFor(std::chrono::milliseconds(100));
                process_.write("plug\n");
            }
        }
        return false;
    }

private:
    QProcess process_;
};

}  // namespace ohmwise::app::testing
