#pragma once
// The headless logger: the console's reading path without its window. The
// same selector and backends open the cable, the same pump, assembler,
// dispatcher and decoders read it, the same meter commands drive it; each
// live reading the decoders take becomes a line of the output and, with a
// publisher, a message to the broker.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/ReceivePump.h"
#include "control/MeterCommands.h"
#include "decode/Decoders.h"
#include "decode/LcdModel.h"
#include "decode/ReadingState.h"
#include "decode/RibbonModel.h"
#include "link/DebugView.h"
#include "link/FrameAssembler.h"
#include "link/FrameDispatcher.h"
#include "logger/LoggerOptions.h"
#include "logger/ReadingOutput.h"
#include "publish/LiveReading.h"
#include "publish/MqttPublisher.h"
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
    class NoRecords;
    class NoTrend;

    void OnReading(const decode::TakenReading& taken);
    bool Keep(const decode::TakenReading& taken);
    bool HoldSettled();
    void SendCommands();
    bool Open(const transport::THIDDeviceInfo& cable);
    void CableGone();
    void LookForFirstCable();
    void LookForCable();
    void StartReading();
    void StopSoon(int status);
    void ReadTurn();
    void ShowProgress(const publish::LiveReading& reading);
    void Say(const std::string& line);

    const LoggerOptions options_;
    std::function<void(int)> finish_;
    std::unique_ptr<ReadingOutput> output_;
    std::unique_ptr<publish::MqttPublisher> publisher_;

    decode::ReadingState state_;
    link::DebugChannel debug_;
    decode::LcdModel lcd_;
    decode::RibbonModel ribbon_;
    std::unique_ptr<NoRecords> records_;
    std::unique_ptr<NoTrend> trend_;
    link::FrameAssembler assembler_{&debug_};
    link::FrameDispatcher dispatcher_;
    decode::Decoders decoders_;
    app::ReceivePump pump_;
    transport::TDeviceSelector selector_;
    control::MeterCommands commands_;

    transport::THIDDeviceInfo cable_;  // the cable logged from, also while it is away
    bool stopped_ = false;
    bool stopping_ = false;  // a stop is on its way
    int64_t number_ = 0;
    std::string lastLoggedText_;  // the main value text of the last line
    std::optional<decode::WallClock::time_point> lastKept_;
    int holdPresses_ = 0;
    std::chrono::steady_clock::time_point holdPressed_{};
    QTimer durationTimer_;
    QTimer waitTimer_;  // until the first cable turns up
    std::function<void(const transport::THIDDeviceInfo&)> cableArrived_;
    QTimer lookTimer_;  // while the cable is away
    QTimer readTurn_;   // the next read, between two turns of the event loop
    bool progress_ = false;
    std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace ohmwise::logger
