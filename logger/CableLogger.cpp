#include "logger/CableLogger.h"

#include <ctime>

#include "control/CommandCatalogue.h"
#include "control/ParameterFrames.h"
#include "decode/ReadingTables.h"
#include "platform/AsciiCase.h"
#include "publish/ReadingText.h"

namespace ohmwise::logger {

namespace {

// How long a press of Hold may take to show in the readings (the readings
// already on their way do not show it), and how often it is pressed.
constexpr auto kHoldPatience = std::chrono::milliseconds(1500);
// How long the function and range --function selects may take to show.
constexpr auto kCommandPatience = std::chrono::milliseconds(3000);
constexpr int kHoldPresses = 3;
// How long the reads pause after the chip refused one.
constexpr int kRefusedReadPauseMs = 10;
// How long the reads go on between two turns of the event loop.
constexpr auto kReadsPerTurn = std::chrono::milliseconds(200);

control::CivilTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

CableLogger::CableLogger(const LoggerOptions& options, std::string name, CableLinks links)
    : options_(options),
      name_(std::move(name)),
      links_(std::move(links)),
      // --skip-repeat is the logger's own (OnReading): it compares with the
      // last reading logged, not the last one taken.
      session_({.liveReading = [this](const decode::Reading& reading) { OnReading(reading); },
                .frameTaken = [this](std::span<const uint8_t> frame) { PublishFrame(frame); }}),
      selector_(session_.DeviceSelector1()),
      commands_(session_.Commands()) {
    // The logger reads on its own thread, between turns of its event loop:
    // a reading then costs one wake-up, where a read thread would add its
    // hand-over (waking this thread, then being woken back).
    selector_.FAutoRead = false;
    readTurn_.setSingleShot(true);
    connect(&readTurn_, &QTimer::timeout, this, [this] { ReadTurn(); });
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(ReadingOutput::kFlushWithin);
    connect(&flushTimer_, &QTimer::timeout, this, [this] {
        if (!links_.output->Flush()) OutputFailed();
    });
    selector_.OnRemoved = [this](const transport::THIDDeviceInfo& info) {
        if (stopped_ || info.DevicePath != cable_.DevicePath) return;
        // Out of the backend's own notice first.
        QTimer::singleShot(0, this, [this] { CableGone(); });
    };
}

CableLogger::~CableLogger() {
    Stop();
}

void CableLogger::Open(const transport::THIDDeviceInfo& cable) {
    if (stopped_) return;
    if (!session_.Open(cable)) {
        if (links_.publisher) links_.publisher->SetAvailable(false);
        links_.report(selector_.CableHeldElsewhere().NamesDevice() ? CableEvent::InUse
                                                                   : CableEvent::OpenFailed);
        return;
    }
    cable_ = selector_.ActiveDevice();
    if (links_.publisher) links_.publisher->SetAvailable(true);
    if (opened_) {
        Say("the cable " + cable_.DevicePath + " is back; logging goes on");
    } else if (options_.function) {
        // Which functions the meter offers depends on its dial, which only a
        // reading tells: with --function the commands wait for the first one.
        function_ = control::FindFunctionButton(*options_.function);
        awaitingDial_ = true;
    } else {
        SendCommands();
    }
    opened_ = true;
    commands_.btnContinDataClick();
    readTurn_.start(0);
    links_.report(CableEvent::Opened);
}

void CableLogger::SendCommands() {
    const auto write = [this](const control::Frame& frame) {
        if (!selector_.Write(frame.data(), static_cast<int32_t>(frame.size())))
            Say("a command did not reach the cable");
    };
    if (options_.function) (void)commands_.FunctionButtonClick(*options_.function);
    if (options_.range) {
        if (*options_.range == 0) {
            commands_.btnRange_AutoModelClick();
        } else if (const auto frame = control::RangeFrame(*options_.range)) {
            write(*frame);
        }
    }
    if (options_.clock) {
        const control::CivilTime now = LocalNow();
        if (const auto packed = control::PackDateTime(now)) {
            write(control::SetClockFrame(*packed));
        } else {
            Say("the meter's clock cannot be set for the year " + std::to_string(now.year));
        }
    }
}

// --hold: the meter says in each reading whether it holds; the key toggles.
bool CableLogger::HoldSettled(const decode::Reading& reading) {
    if (!options_.hold || holdPresses_ < 0) return true;
    const bool holding = reading.Flag(decode::StatusFlag::Hold);
    if (holding == *options_.hold) {
        holdPresses_ = -1;  // settled: later presses on the meter are the person's
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (holdPresses_ > 0 && now - holdPressed_ < kHoldPatience) return false;
    if (holdPresses_ >= kHoldPresses) {
        Say("the meter does not switch Hold " + std::string(*options_.hold ? "on" : "off"));
        EndSoon(CableEvent::Failed);
        holdPresses_ = -1;
        return false;
    }
    commands_.btnHoldClick();
    ++holdPresses_;
    holdPressed_ = now;
    return false;
}

bool CableLogger::Keep(const decode::Reading& reading) {
    if (!options_.every) return true;
    if (lastKept_ && reading.stamp - *lastKept_ < *options_.every) return false;
    lastKept_ = reading.stamp;
    return true;
}

// Out of the decoders' call; the frames taken in the same turn after it are
// left alone.
void CableLogger::EndSoon(CableEvent event) {
    if (ending_) return;
    ending_ = true;
    QTimer::singleShot(0, this, [this, event] {
        if (stopped_) return;
        Stop();
        links_.report(event);
    });
}

// The run decides: a reader gone ends it quietly, any other failure with
// its reason. This cable writes no more meanwhile.
void CableLogger::OutputFailed() {
    if (ending_ || stopped_) return;
    ending_ = true;
    links_.report(CableEvent::OutputFailed);
}

std::string CableLogger::OfferedFunctions(int32_t position) {
    std::string names;
    for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
        if (button.tag != position * 10) continue;
        if (!names.empty()) names += ", ";
        names += decode::UnpaddedCaption(button);
    }
    return names;
}

// --function: refused unless the dial's position offers it; once sent, the
// readings still under way show the function before, and are left out.
bool CableLogger::FunctionSettled(const decode::Reading& reading) {
    if (function_ == nullptr) return true;
    const auto now = std::chrono::steady_clock::now();
    if (awaitingDial_) {
        awaitingDial_ = false;
        const auto position = decode::DialPositionOf(reading.measureCode);
        if (!position || function_->tag != *position * 10) {
            const std::string caption(decode::UnpaddedCaption(*function_));
            Say(position ? "the meter's dial is not at " + caption + "; its position offers " +
                               OfferedFunctions(*position)
                         : "the meter's dial is at no function; it offers no " + caption);
            EndSoon(CableEvent::Failed);
            return false;
        }
        SendCommands();
        commandsSent_ = now;
        return false;
    }
    const bool shown =
        reading.measureCode == function_->functionCode &&
        (!options_.range || *options_.range == 0 || reading.rangeCode == *options_.range);
    if (shown) {
        function_ = nullptr;  // settled
        return true;
    }
    if (now - commandsSent_ >= kCommandPatience) {
        Say("the meter does not switch to " + std::string(decode::UnpaddedCaption(*function_)));
        EndSoon(CableEvent::Failed);
        function_ = nullptr;
    }
    return false;
}

void CableLogger::OnReading(const decode::Reading& taken) {
    if (stopped_ || ending_ || (options_.count && number_ >= *options_.count)) return;
    // --skip-repeat compares with the last reading logged: one that Hold or
    // --every leaves out is none a repeat is measured against.
    if (options_.skipRepeat && platform::EqualsIgnoringAsciiCase(taken.mainText, lastLoggedText_))
        return;
    if (!FunctionSettled(taken) || !HoldSettled(taken) || !Keep(taken)) return;
    lastLoggedText_ = taken.mainText;
    publish::LiveReading reading = publish::ReadingOf(taken, ++number_);
    reading.cable = name_;
    const std::string json = publish::JsonLine(reading);
    bool startsWait = false;
    if (!links_.output->WriteLine(
            options_.format == OutputFormat::Csv ? publish::CsvLine(reading) : json, &startsWait)) {
        OutputFailed();
        return;
    }
    if (startsWait) flushTimer_.start();
    if (links_.publisher) {
        Announce(reading);
        links_.publisher->Publish(json);
    }
    if (links_.logged) links_.logged(reading);
    if (options_.count && number_ >= *options_.count) EndSoon(CableEvent::Counted);
}

// Each frame as the cable brought it, in the readings' queue: the frame of
// a reading goes just before the reading's line. Frames are for a view of
// the meter as it is now: while the broker is away they are not kept for
// it (the readings are, and frames beside them would halve how long the
// memory holds them). What comes once the cable is done with (its count
// reached) is not the run's any more.
void CableLogger::PublishFrame(std::span<const uint8_t> frame) {
    if (!links_.publisher || stopped_ || ending_ || !links_.publisher->Connected()) return;
    links_.publisher->PublishTo(links_.framesTopic, std::string(frame.begin(), frame.end()));
}

// Home Assistant learns the unit from the first reading that goes out, and
// again when the function changes it: the same topic, so the same entity.
void CableLogger::Announce(const publish::LiveReading& reading) {
    if (!links_.discovery) return;
    if (const auto config = links_.discovery->ForReading(reading.mainUnit)) {
        links_.publisher->Announce(config->topic, config->payload);
    }
}

void CableLogger::Command(const std::vector<uint8_t>& frame) {
    const auto drop = [this](const std::string& why) {
        if (links_.commandDropped) links_.commandDropped(why);
    };
    if (stopped_) return drop("the cable is not logged any more");
    if (!selector_.Actived()) return drop("the cable is away");
    if (!selector_.Write(frame.data(), static_cast<int32_t>(frame.size())))
        drop("the cable did not take it");
}

void CableLogger::CableGone() {
    if (stopped_ || selector_.Actived()) return;
    readTurn_.stop();
    if (links_.publisher) links_.publisher->SetAvailable(false);
    Say("the cable " + cable_.DevicePath +
        (options_.noWait ? " is gone" : " is gone; waiting for it to come back"));
    links_.report(CableEvent::Gone);
}

// Each read waits up to the chip's read time-out; the frames it completes
// are taken at once, not one per frame-timer tick, since no window shows
// them one by one. A turn of the event loop costs about a third of an idle
// read, so the reads go on for a while before the loop sees its timers,
// signals and notices again.
void CableLogger::ReadTurn() {
    const auto turnEnds = std::chrono::steady_clock::now() + kReadsPerTurn;
    transport::TReadResult result = transport::TReadResult::Nothing;
    while (!stopped_ && !ending_ && selector_.Actived()) {
        result = selector_.Device()->ReadAndDeliver();
        session_.Pump().TakeWaitingFrames();
        if (result == transport::TReadResult::Failed ||
            std::chrono::steady_clock::now() >= turnEnds)
            break;
    }
    // A cable that went is read again once the run opens it again.
    if (stopped_ || ending_ || !selector_.Actived()) return;
    readTurn_.start(result == transport::TReadResult::Failed ? kRefusedReadPauseMs : 0);
}

void CableLogger::Stop() {
    if (stopped_) return;
    stopped_ = true;
    readTurn_.stop();
    flushTimer_.stop();
    if (selector_.Actived()) {
        commands_.btnCurentDataClick();  // the meter stops streaming
        selector_.Close();
    }
    // What the run still says about the output comes from its own flush.
    (void)links_.output->Flush();
}

}  // namespace ohmwise::logger
