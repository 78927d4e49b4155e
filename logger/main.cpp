// ohmwise-log: the meter's live readings without a window (see UsageText).
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "launch/QuitSignals.h"
#include "launch/VirtualDevices.h"
#include "logger/CableTargets.h"
#include "logger/LoggerOptions.h"
#include "logger/MeterLogger.h"
#include "publish/PublishSettings.h"
#include "transport/DeviceLock.h"

namespace {

using namespace ohmwise;
using logger::kExitFailure;
using logger::kExitUsage;

int Complain(int status, const std::string& line) {
    std::fprintf(stderr, "ohmwise-log: %s\n", line.c_str());
    return status;
}

// The publisher's options; the status when they make no sense.
std::optional<publish::MqttOptions> MqttOptionsOf(const logger::LoggerOptions& options, int* status,
                                                  std::string* error) {
    if (!publish::ParseMqttTarget(*options.mqtt, error)) {
        *status = kExitUsage;
        return std::nullopt;
    }
    const publish::PublishSettings settings{*options.mqtt, options.mqttUser,
                                            options.mqttPasswordFile.value_or("")};
    auto mqtt = publish::MqttOptionsFor(settings, error);
    if (!mqtt) *status = kExitFailure;
    return mqtt;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = logger::ParseLoggerOptions({argv, argv + argc}, &error);
    if (!options) return Complain(kExitUsage, error);
    if (options->help || options->version) {
        std::fputs((options->help ? logger::UsageText() : logger::VersionText()).c_str(), stdout);
        return 0;
    }
    std::optional<publish::MqttOptions> mqtt;
    if (options->mqtt) {
        int status = 0;
        mqtt = MqttOptionsOf(*options, &status, &error);
        if (!mqtt) return Complain(status, error);
    }

    // A reader that went away (ohmwise-log | head) shows as EPIPE on the next
    // write, which ends the logging the normal way, the meter's stream
    // stopped, with status 0: the reader had all it wanted.
    std::signal(SIGPIPE, SIG_IGN);
    // Qt's own event dispatcher costs less a turn than the GLib one, and the
    // logger uses nothing that needs GLib's loop.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("ohmwise-log");
    std::unique_ptr<launch::VirtualDevices> virtualDevices;
    try {
        virtualDevices = launch::VirtualDevices::Install(options->launch);
    } catch (const std::exception& failure) {
        return Complain(kExitFailure, failure.what());
    }

    int result = 0;
    {
        logger::MeterLogger meterLogger(*options, std::move(mqtt),
                                        [](int status) { QCoreApplication::exit(status); });
        if (options->list) {
            for (const auto& cable : meterLogger.Cables()) {
                const std::string line = logger::CableListLine(cable, transport::CableInUse(cable));
                std::printf("%s\n", line.c_str());
            }
            return 0;
        }
        // Flushes, stops the streams, exits 0; also while a FIFO waits for
        // its reader.
        launch::OnQuitSignals(meterLogger, [&meterLogger] { meterLogger.Stop(logger::kExitDone); });
        if (const auto ended = meterLogger.Start(&error)) {
            return error.empty() ? *ended : Complain(*ended, error);
        }
        result = QCoreApplication::exec();
    }
    return result;
}
