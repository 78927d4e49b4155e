#pragma once
// One cable of a logging run: a meter session without a window. The
// session's selector and backend open the cable, its receive path reads it,
// its meter commands drive it; each live reading the decoders take becomes a
// line of the output and, with a publisher, a message to the broker. The
// reading's number, the options that filter readings (--every,
// --skip-repeat, --count) and the commands sent before logging (--function,
// --range, --hold, --clock) are this cable's own.
//
// It lives on one thread (the main thread, or a thread of its own when the
// run logs several cables) and reads the cable there between turns of that
// thread's event loop. What concerns the run (the cable gone, its count
// reached, a failure) it reports through `report`, and leaves the decision
// to the run (MeterLogger): which cable comes back, when the run ends.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/FunctionButtons.h"
#include "decode/Reading.h"
#include "logger/LoggerOptions.h"
#include "logger/ReadingOutput.h"
#include "publish/HomeAssistant.h"
#include "publish/LiveReading.h"
#include "publish/MqttPublisher.h"
#include "session/MeterSession.h"
#include "transport/HIDGlobal.h"

namespace ohmwise::logger {

// What a cable's logger reports to the run.
enum class CableEvent {
    Opened,        // the cable is open and streams (again)
    OpenFailed,    // the cable could not be opened
    InUse,         // the cable could not be opened: another program holds it
    Gone,          // the cable was pulled; the logger waits to be opened again
    Counted,       // --count readings logged; the cable is closed
    Failed,        // the meter did not do what the options ask; said, and closed
    OutputFailed,  // a line could not be written (ReadingOutput::Failure says why)
};

struct CableLinks {
    ReadingOutput* output = nullptr;              // the run's or the cable's own; outlives it
    publish::MqttPublisher* publisher = nullptr;  // the cable's own; may be null; outlives it
    // With a publisher: where the cable's frames go (TOPIC/frames), and
    // Home Assistant's configuration of its main value (--ha-discovery).
    std::string framesTopic;
    std::optional<publish::MainValueAnnouncer> discovery;
    std::function<void(CableEvent)> report;                   // on the logger's thread
    std::function<void(const publish::LiveReading&)> logged;  // each line, on its thread
    std::function<void(const std::string&)> say;              // a line for the person
    // A command from the network that did not reach the cable, and why.
    std::function<void(const std::string& why)> commandDropped;
};

class CableLogger : public QObject {
public:
    // `name` is the cable's name in this run: its lines' "cable".
    CableLogger(const LoggerOptions& options, std::string name, CableLinks links);
    ~CableLogger() override;

    // Opens the cable and starts its stream: the first time with the
    // commands of the options, later (the cable back) as it was. Reports
    // Opened, InUse or OpenFailed.
    void Open(const transport::THIDDeviceInfo& cable);
    // Pauses the meter's stream, closes the cable, flushes. No report follows.
    void Stop();
    // Writes a command frame from the network (checked already: see
    // control/RemoteCommands.h) to the cable; one that finds no open cable
    // is dropped, and said through `commandDropped`.
    void Command(const std::vector<uint8_t>& frame);

private:
    void OnReading(const decode::Reading& reading);
    void PublishFrame(std::span<const uint8_t> frame);
    void Announce(const publish::LiveReading& reading);
    bool Keep(const decode::Reading& reading);
    bool HoldSettled(const decode::Reading& reading);
    bool FunctionSettled(const decode::Reading& reading);
    static std::string OfferedFunctions(int32_t position);
    void SendCommands();
    void CableGone();
    void ReadTurn();
    // Out of the decoders' call: stops and reports `event`.
    void EndSoon(CableEvent event);
    void OutputFailed();
    void Say(const std::string& line) const { links_.say(line); }

    const LoggerOptions& options_;
    const std::string name_;
    CableLinks links_;

    // No table and no chart: a day of readings would only grow them. Each
    // reading leaves as a line the moment the decoders take it.
    session::MeterSession session_;
    transport::TDeviceSelector& selector_;
    control::MeterCommands& commands_;

    transport::THIDDeviceInfo cable_;  // the cable logged from, also while it is away
    bool opened_ = false;              // once: the commands of the options have gone
    bool stopped_ = false;
    bool ending_ = false;  // a stop is on its way, or the output failed
    int64_t number_ = 0;
    std::string lastLoggedText_;  // the main value text of the last line
    std::optional<decode::WallClock::time_point> lastKept_;
    const decode::FunctionButtonInfo* function_ = nullptr;  // --function, until it shows
    bool awaitingDial_ = false;
    std::chrono::steady_clock::time_point commandsSent_{};
    int holdPresses_ = 0;
    std::chrono::steady_clock::time_point holdPressed_{};
    QTimer readTurn_;    // the next read, between two turns of the event loop
    QTimer flushTimer_;  // a line of this cable waits in the output
};

}  // namespace ohmwise::logger
