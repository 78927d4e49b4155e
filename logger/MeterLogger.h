#pragma once
// The headless logger's run: which cables it logs, where each one's lines
// and messages go, and when it ends. Each cable has a CableLogger of its
// own (its session, its numbering, its unplug and replug); the run chooses
// the cables, names them, opens their outputs and publishers, looks for the
// cables that are away and for new ones (--all), and ends once no cable it
// waits for is left, or at --duration, a quit signal or a failed output.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logger/CableLogger.h"
#include "logger/CommandDrops.h"
#include "logger/LoggerOptions.h"
#include "logger/Mailbox.h"
#include "logger/ReadingOutput.h"
#include "publish/MeterInfo.h"
#include "publish/MqttPublisher.h"
#include "transport/USBPNPDetector.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::logger {

class CableRun;

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCableGone = 3;

class MeterLogger : public QObject {
public:
    // `finish` is called once with the exit status when logging ends.
    // `mqtt`: the publisher's options as the command line gives them (its
    // topic may hold {serial}); null: no publishing.
    MeterLogger(const LoggerOptions& options, std::optional<publish::MqttOptions> mqtt,
                std::function<void(int status)> finish);
    ~MeterLogger() override;

    // The cables of both chips, as --list shows them.
    std::vector<transport::THIDDeviceInfo> Cables();
    // Takes up the cables the options name, or waits for them (cables of
    // other processes come once the socket is served; with --all, any that
    // comes). The exit status when logging does not start, with the reason
    // in `*error` (empty: nothing to say).
    std::optional<int> Start(std::string* error);
    // Pauses the streams, flushes, closes the cables; `status` goes to finish.
    void Stop(int status);

private:
    struct Cable;
    enum class State { Opening, Logging, Away, Ended };

    // The cables the options name in `found`; the status and reason when
    // they cannot be logged. `missing`: the --device values none fits.
    std::optional<int> Choose(const std::vector<transport::THIDDeviceInfo>& found,
                              std::vector<transport::THIDDeviceInfo>* chosen,
                              std::vector<std::string>* missing, std::string* error) const;
    bool TakeUp(const transport::THIDDeviceInfo& info, std::string* error);
    bool OpenSharedOutput(std::string* error);
    std::unique_ptr<ReadingOutput> OpenOutput(const std::string& file, std::string* error);
    std::unique_ptr<publish::MqttPublisher> PublisherFor(Cable& cable);
    static publish::MqttTarget TargetOf(const Cable& cable);
    publish::MeterInfo AnnounceInfo(const Cable& cable) const;
    // A message of the cable's TOPIC/commands, on its publisher's thread.
    void OnCommand(Cable& cable, const std::string& payload);
    // A command that passed, on this thread, on its way to the cable's.
    void DeliverCommand(Cable& cable, std::vector<uint8_t> frame);
    // Any thread.
    void DropCommand(const std::string& cable, const std::string& why);
    void ArmDropLine(std::chrono::milliseconds after);
    Cable* Claiming(const transport::THIDDeviceInfo& info) const;
    void Look();
    void ArmLook();
    bool Awaiting() const;
    void OnEvent(Cable& cable, CableEvent event);
    void GiveUp(Cable& cable);
    void EndIfDone();
    void ArmDuration();
    void ShowProgress(const publish::LiveReading& reading);
    // A line for the person, from any thread; clears the progress line.
    void Say(const std::string& line);

    const LoggerOptions options_;
    const std::optional<publish::MqttOptions> mqtt_;
    std::function<void(int)> finish_;
    const bool several_;
    // Lists the cables; the loggers' own selectors open them.
    transport::TDeviceSelector listing_;
    // Cable events come here from the cables' threads, and commands from
    // the publishers' threads on their way to the cables'.
    Mailbox events_;
    // Commands that reach no cable, said at most once a second.
    CommandDrops drops_;
    QTimer dropLine_;

    std::unique_ptr<ReadingOutput> sharedOutput_;  // without {serial} in --output
    std::vector<std::unique_ptr<Cable>> cables_;   // in the order they were taken up
    std::vector<std::string> missingDevices_;      // --device values not found yet
    bool waitForOne_ = false;                      // for the only cable, none yet
    bool countTaken_ = false;                      // the cables --count waits for are known
    bool started_ = false;
    bool stopped_ = false;
    bool failed_ = false;    // a cable was given up for a failure
    bool lastGone_ = false;  // the last cable given up was pulled (--no-wait)

    // Arrivals and removals, for --all.
    std::unique_ptr<transport::TUSBPNPDetector> detector_;
    QTimer lookTimer_;
    // A timer's interval is an int of milliseconds (24.8 days): the end of
    // --duration is kept as an instant and the timer re-armed until then.
    std::chrono::steady_clock::time_point deadline_{};
    QTimer durationTimer_;

    // Written and read from every cable's thread.
    std::atomic<bool> progress_{false};
    std::atomic<int64_t> logged_{0};
    std::mutex progressMutex_;  // the progress line, the lines that clear it, and:
    std::chrono::steady_clock::time_point lastProgress_{};
    int cablesTaken_ = 0;
    int away_ = 0;
    std::vector<const publish::MqttPublisher*> publishers_;
};

}  // namespace ohmwise::logger
