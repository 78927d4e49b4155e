#pragma once
// The headless logger: a meter session without a window. The session's
// selector and backends open the cable, its receive path reads it, its meter
// commands drive it; each live reading the decoders take becomes a line of
// the output and, with a publisher, a message to the broker.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "decode/FunctionButtons.h"
#include "decode/Reading.h"
#include "logger/LoggerOptions.h"
#include "logger/ReadingOutput.h"
#include "publish/LiveReading.h"
#include "publish/MqttPublisher.h"
#include "session/MeterSession.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::logger {

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCableGone = 3;

class MeterLogger : public QObject {
public:
    // `finish` is called once with the exit status when logging ends.
    MeterLogger(const LoggerOptions& options, std::function<void(int status)> finish);
    ~MeterLogger() override;

    // The cables of both chips, as --list shows them.
    std::vector<transport::THIDDeviceInfo> Cables();
    // The cable the options name; empty with the reason (and status) when none or
    // more than one fits.
    transport::THIDDeviceInfo ChooseCable(std::string* error, int* status);
    // Looks for the cable the options name until it turns up, then hands it to
    // `arrived`: devices of other processes come once the socket is served.
    void WaitForCable(std::function<void(const transport::THIDDeviceInfo& cable)> arrived);
    // Opens the cable, sends the commands of the options and starts the
    // stream; the readings go to `output` and `publisher` (may be null).
    bool Start(const transport::THIDDeviceInfo& cable, std::unique_ptr<ReadingOutput> output,
               std::unique_ptr<publish::MqttPublisher> publisher, std::string* error);
    // Pauses the stream, flushes, closes the cable; `status` goes to finish.
    void Stop(int status);

private:
    void OnReading(const decode::Reading& reading);
    bool Keep(const decode::Reading& reading);
    bool HoldSettled(const decode::Reading& reading);
    bool FunctionSettled(const decode::Reading& reading);
    static std::string OfferedFunctions(int32_t position);
    void SendCommands();
    bool Open(const transport::THIDDeviceInfo& cable);
    void CableGone();
    void LookForFirstCable();
    void LookForCable();
    void StartReading();
    void StopSoon(int status);
    void OutputFailed();
    void ArmDuration();
    void ReadTurn();
    void ShowProgress(const publish::LiveReading& reading);
    void Say(const std::string& line);

    const LoggerOptions options_;
    std::function<void(int)> finish_;
    std::unique_ptr<ReadingOutput> output_;
    std::unique_ptr<publish::MqttPublisher> publisher_;

    // No table and no chart: a day of readings would only grow them. Each
    // reading leaves as a line the moment the decoders take it.
    session::MeterSession session_;
    transport::TDeviceSelector& selector_;
    control::MeterCommands& commands_;

    transport::THIDDeviceInfo cable_;  // the cable logged from, also while it is away
    bool stopped_ = false;
    bool stopping_ = false;  // a stop is on its way
    int64_t number_ = 0;
    std::string lastLoggedText_;  // the main value text of the last line
    std::optional<decode::WallClock::time_point> lastKept_;
    const decode::FunctionButtonInfo* function_ = nullptr;  // --function, until it shows
    bool awaitingDial_ = false;
    std::chrono::steady_clock::time_point commandsSent_{};
    int holdPresses_ = 0;
    std::chrono::steady_clock::time_point holdPressed_{};
    // A timer's interval is an int of milliseconds (24.8 days): the end of
    // --duration is kept as an instant and the timer re-armed until then.
    std::chrono::steady_clock::time_point deadline_{};
    QTimer durationTimer_;
    QTimer waitTimer_;  // until the first cable turns up
    std::function<void(const transport::THIDDeviceInfo&)> cableArrived_;
    QTimer lookTimer_;  // while the cable is away
    QTimer readTurn_;   // the next read, between two turns of the event loop
    bool progress_ = false;
    std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace ohmwise::logger
