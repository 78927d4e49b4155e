#include "logger/MeterLogger.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
constexpr int kWaitForCableMs = 100;
constexpr int kLookForCableMs = 250;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);
constexpr auto kPublisherPatience = std::chrono::milliseconds(3000);
// How long the reads pause after the chip refused one.
constexpr int kRefusedReadPauseMs = 10;
// How long the reads go on between two turns of the event loop.
constexpr auto kReadsPerTurn = std::chrono::milliseconds(200);
constexpr auto kLongestTimer = std::chrono::hours(24);

bool SameCable(const transport::THIDDeviceInfo& a, const transport::THIDDeviceInfo& b) {
    if (!a.SerialNumber.empty() && a.SerialNumber == b.SerialNumber && a.Model == b.Model)
        return true;
    return a.DevicePath == b.DevicePath;
}

bool Names(const transport::THIDDeviceInfo& cable, const std::string& pathOrSerial) {
    return platform::EqualsIgnoringAsciiCase(cable.DevicePath, pathOrSerial) ||
           (!cable.SerialNumber.empty() && cable.SerialNumber == pathOrSerial);
}

control::CivilTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

MeterLogger::MeterLogger(const LoggerOptions& options, std::function<void(int status)> finish)
    : options_(options),
      finish_(std::move(finish)),
      // --skip-repeat is the logger's own (OnReading): it compares with the
      // last reading logged, not the last one taken.
      session_({.liveReading = [this](const decode::Reading& reading) { OnReading(reading); }}),
      selector_(session_.DeviceSelector1()),
      commands_(session_.Commands()) {
    // The logger reads on its own thread, between turns of its event loop:
    // a reading then costs one wake-up, where a read thread would add its
    // hand-over (waking this thread, then being woken back).
    selector_.FAutoRead = false;
    readTurn_.setSingleShot(true);
    connect(&readTurn_, &QTimer::timeout, this, [this] { ReadTurn(); });
    selector_.OnRemoved = [this](const transport::THIDDeviceInfo& info) {
        if (stopped_ || info.DevicePath != cable_.DevicePath) return;
        // Out of the backend's own notice first.
        QTimer::singleShot(0, this, [this] { CableGone(); });
    };
    durationTimer_.setSingleShot(true);
    connect(&durationTimer_, &QTimer::timeout, this, [this] {
        if (std::chrono::steady_clock::now() >= deadline_) {
            Stop(kExitDone);
        } else {
            ArmDuration();
        }
    });
    waitTimer_.setInterval(kWaitForCableMs);
    connect(&waitTimer_, &QTimer::timeout, this, [this] { LookForFirstCable(); });
    lookTimer_.setInterval(kLookForCableMs);
    connect(&lookTimer_, &QTimer::timeout, this, [this] { LookForCable(); });
}

MeterLogger::~MeterLogger() = default;

void MeterLogger::Say(const std::string& line) {
    if (progress_) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "ohmwise-log: %s\n", line.c_str());
}

std::vector<transport::THIDDeviceInfo> MeterLogger::Cables() {
    auto cables = selector_.GetDevices(transport::TDeviceModel::DMBrisk);
    for (auto& cable : selector_.GetDevices(transport::TDeviceModel::DMCP2110))
        cables.push_back(std::move(cable));
    return cables;
}

transport::THIDDeviceInfo MeterLogger::ChooseCable(std::string* error, int* status) {
    const auto cables = Cables();
    std::vector<transport::THIDDeviceInfo> fitting;
    for (const auto& cable : cables) {
        if (!options_.device || Names(cable, *options_.device)) fitting.push_back(cable);
    }
    if (fitting.size() == 1) return fitting.front();
    *status = kExitFailure;
    if (options_.device && fitting.empty()) {
        *error = "no cable is " + *options_.device + " (see --list)";
    } else if (fitting.empty()) {
        *error = "no cable is plugged in";
    } else {
        *status = kExitUsage;
        *error = std::to_string(fitting.size()) +
                 " cables are plugged in: choose one with --device (see --list)";
    }
    return {};
}

void MeterLogger::WaitForCable(
    std::function<void(const transport::THIDDeviceInfo& cable)> arrived) {
    cableArrived_ = std::move(arrived);
    waitTimer_.start();
}

void MeterLogger::LookForFirstCable() {
    std::string unused;
    int ignored = 0;
    const auto cable = ChooseCable(&unused, &ignored);
    if (!cable.NamesDevice()) return;
    waitTimer_.stop();
    cableArrived_(cable);
}

bool MeterLogger::Open(const transport::THIDDeviceInfo& cable) {
    if (!session_.Open(cable)) return false;
    cable_ = selector_.ActiveDevice();
    return true;
}

bool MeterLogger::Start(const transport::THIDDeviceInfo& cable,
                        std::unique_ptr<ReadingOutput> output,
                        std::unique_ptr<publish::MqttPublisher> publisher, std::string* error) {
    if (!Open(cable)) {
        *error = selector_.CableHeldElsewhere().NamesDevice()
                     ? "the cable " + cable.DevicePath + " is in use by another program"
                     : "cannot open the cable " + cable.DevicePath;
        return false;
    }
    output_ = std::move(output);
    output_->OnFailure([this] { OutputFailed(); });
    // On one terminal the progress line would land among the readings.
    progress_ = ::isatty(STDERR_FILENO) == 1 && !output_->Terminal();
    publisher_ = std::move(publisher);
    // Which functions the meter offers depends on its dial, which only a
    // reading tells: with --function the commands wait for the first one.
    if (options_.function) {
        function_ = control::FindFunctionButton(*options_.function);
        awaitingDial_ = true;
    } else {
        SendCommands();
    }
    commands_.btnContinDataClick();
    StartReading();
    if (options_.duration) {
        deadline_ = std::chrono::steady_clock::now() + *options_.duration;
        ArmDuration();
    }
    return true;
}

void MeterLogger::ArmDuration() {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    durationTimer_.start(std::clamp<std::chrono::milliseconds>(left, {}, kLongestTimer));
}

void MeterLogger::SendCommands() {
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
bool MeterLogger::HoldSettled(const decode::Reading& reading) {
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
        StopSoon(kExitFailure);
        holdPresses_ = -1;
        return false;
    }
    commands_.btnHoldClick();
    ++holdPresses_;
    holdPressed_ = now;
    return false;
}

bool MeterLogger::Keep(const decode::Reading& reading) {
    if (!options_.every) return true;
    if (lastKept_ && reading.stamp - *lastKept_ < *options_.every) return false;
    lastKept_ = reading.stamp;
    return true;
}

// Out of the decoders' call; the frames taken in the same turn after it are
// left alone.
void MeterLogger::StopSoon(int status) {
    if (stopping_) return;
    stopping_ = true;
    QTimer::singleShot(0, this, [this, status] { Stop(status); });
}

void MeterLogger::OutputFailed() {
    if (stopping_ || stopped_) return;
    if (output_->ReaderGone()) {
        StopSoon(kExitDone);
        return;
    }
    Say(output_->Failure());
    StopSoon(kExitFailure);
}

std::string MeterLogger::OfferedFunctions(int32_t position) {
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
bool MeterLogger::FunctionSettled(const decode::Reading& reading) {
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
            StopSoon(kExitFailure);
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
        StopSoon(kExitFailure);
        function_ = nullptr;
    }
    return false;
}

void MeterLogger::OnReading(const decode::Reading& taken) {
    if (stopped_ || stopping_ || (options_.count && number_ >= *options_.count)) return;
    // --skip-repeat compares with the last reading logged: one that Hold or
    // --every leaves out is none a repeat is measured against.
    if (options_.skipRepeat && platform::EqualsIgnoringAsciiCase(taken.mainText, lastLoggedText_))
        return;
    if (!FunctionSettled(taken) || !HoldSettled(taken) || !Keep(taken)) return;
    lastLoggedText_ = taken.mainText;
    const publish::LiveReading reading = publish::ReadingOf(taken, ++number_);
    const bool csv = options_.format == OutputFormat::Csv;
    if (number_ == 1 && csv && output_->Empty() && !output_->WriteLine(publish::CsvHeader())) {
        OutputFailed();
        return;
    }
    const std::string json = publish::JsonLine(reading);
    if (!output_->WriteLine(csv ? publish::CsvLine(reading) : json)) {
        OutputFailed();
        return;
    }
    if (publisher_) publisher_->Publish(json);
    ShowProgress(reading);
    if (options_.count && number_ >= *options_.count) {
        StopSoon(kExitDone);
    }
}

void MeterLogger::ShowProgress(const publish::LiveReading& reading) {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ < kProgressEvery) return;
    lastProgress_ = now;
    std::string value = reading.state;
    if (reading.mainValue) {
        value.clear();
        decode::AppendShownNumber(value, *reading.mainValue, reading.mainDecimals);
    }
    std::fprintf(stderr, "\r\033[K%lld %s, last %s %s", static_cast<long long>(reading.number),
                 reading.number == 1 ? "reading" : "readings", value.c_str(),
                 reading.mainUnit.c_str());
    if (publisher_) {
        std::fprintf(stderr, ", %zu waiting for the broker", publisher_->Pending());
    }
    std::fflush(stderr);
}

void MeterLogger::CableGone() {
    if (stopped_ || selector_.Actived()) return;
    if (options_.noWait) {
        Say("the cable " + cable_.DevicePath + " is gone");
        Stop(kExitCableGone);
        return;
    }
    Say("the cable " + cable_.DevicePath + " is gone; waiting for it to come back");
    lookTimer_.start();
}

void MeterLogger::LookForCable() {
    for (const auto& cable : Cables()) {
        if (!SameCable(cable, cable_) || !Open(cable)) continue;
        lookTimer_.stop();
        Say("the cable " + cable_.DevicePath + " is back; logging goes on");
        commands_.btnContinDataClick();
        StartReading();
        return;
    }
}

void MeterLogger::StartReading() {
    readTurn_.start(0);
}

// Each read waits up to the chip's read time-out; the frames it completes
// are taken at once, not one per frame-timer tick, since no window shows
// them one by one. A turn of the event loop costs about a third of an idle
// read, so the reads go on for a while before the loop sees its timers,
// signals and notices again.
void MeterLogger::ReadTurn() {
    const auto turnEnds = std::chrono::steady_clock::now() + kReadsPerTurn;
    transport::TReadResult result = transport::TReadResult::Nothing;
    while (!stopped_ && !stopping_ && selector_.Actived()) {
        result = selector_.Device()->ReadAndDeliver();
        session_.Pump().TakeWaitingFrames();
        if (result == transport::TReadResult::Failed ||
            std::chrono::steady_clock::now() >= turnEnds)
            break;
    }
    // A cable that went is read again once it is back (LookForCable).
    if (stopped_ || !selector_.Actived()) return;
    readTurn_.start(result == transport::TReadResult::Failed ? kRefusedReadPauseMs : 0);
}

void MeterLogger::Stop(int status) {
    if (stopped_) return;
    stopped_ = true;
    waitTimer_.stop();
    lookTimer_.stop();
    durationTimer_.stop();
    readTurn_.stop();
    if (selector_.Actived()) {
        commands_.btnCurentDataClick();  // the meter stops streaming
        selector_.Close();
    }
    if (output_ && !output_->Flush() && status == kExitDone && !output_->ReaderGone()) {
        Say(output_->Failure());
        status = kExitFailure;
    }
    if (progress_) std::fputs("\r\033[K", stderr);
    if (publisher_) publisher_->Stop(kPublisherPatience);
    finish_(status);
}

}  // namespace ohmwise::logger
