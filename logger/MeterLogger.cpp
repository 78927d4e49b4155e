#include "logger/MeterLogger.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "control/RemoteCommands.h"
#include "decode/Reading.h"
#include "logger/CableRun.h"
#include "logger/CableTargets.h"
#include "platform/AsciiCase.h"
#include "publish/HomeAssistant.h"
#include "publish/MeterInfo.h"
#include "publish/MqttClient.h"
#include "publish/ReadingText.h"
#include "transport/CableName.h"

namespace ohmwise::logger {

namespace {

// How often the run looks for cables: one not seen yet (the first, or one
// --device names), one that is away, and new ones with --all should the
// bus's notices not come.
constexpr int kLookForNewMs = 100;
constexpr int kLookForAwayMs = 250;
constexpr int kLookForMoreMs = 1000;
// How often a cable's first open is tried, kLookForAwayMs apart.
constexpr int kOpenAttempts = 8;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);
constexpr auto kPublisherPatience = std::chrono::milliseconds(3000);
constexpr auto kLongestTimer = std::chrono::hours(24);

bool Names(const transport::THIDDeviceInfo& cable, const std::string& pathOrSerial) {
    return platform::EqualsIgnoringAsciiCase(cable.DevicePath, pathOrSerial) ||
           (!cable.SerialNumber.empty() && cable.SerialNumber == pathOrSerial);
}

std::vector<transport::THIDDeviceInfo> Fitting(const std::vector<transport::THIDDeviceInfo>& found,
                                               const std::string& pathOrSerial) {
    std::vector<transport::THIDDeviceInfo> fitting;
    for (const auto& cable : found) {
        if (Names(cable, pathOrSerial)) fitting.push_back(cable);
    }
    return fitting;
}

}  // namespace

struct MeterLogger::Cable {
    std::string name;
    std::string topic;               // with --mqtt: the cable's own
    transport::THIDDeviceInfo info;  // as taken up, or as last opened
    State state = State::Opening;
    bool counted = false;  // --count: the run waits for its readings
    bool wasOpen = false;
    int openAttempts = 0;
    // Go after the logger that writes to them (declared before it).
    std::unique_ptr<ReadingOutput> output;  // its own, with {serial} in --output
    std::unique_ptr<publish::MqttPublisher> publisher;
    std::unique_ptr<CableRun> run;
};

// The cable's topics (its frames, info, status) hang under its own.
publish::MqttTarget MeterLogger::TargetOf(const Cable& cable) {
    publish::MqttTarget target;
    target.topic = cable.topic;
    return target;
}

MeterLogger::MeterLogger(const LoggerOptions& options, std::optional<publish::MqttOptions> mqtt,
                         std::function<void(int status)> finish)
    : options_(options),
      mqtt_(std::move(mqtt)),
      finish_(std::move(finish)),
      several_(options.Several()),
      drops_([this](const std::string& line) { Say(line); }) {
    dropLine_.setSingleShot(true);
    connect(&dropLine_, &QTimer::timeout, this, [this] {
        if (const auto later = drops_.Flush()) dropLine_.start(*later);
    });
    durationTimer_.setSingleShot(true);
    connect(&durationTimer_, &QTimer::timeout, this, [this] {
        if (std::chrono::steady_clock::now() >= deadline_) {
            Stop(kExitDone);
        } else {
            ArmDuration();
        }
    });
    connect(&lookTimer_, &QTimer::timeout, this, [this] { Look(); });
}

// The cables here, while what their threads and publishers reach is there.
MeterLogger::~MeterLogger() {
    for (const auto& cable : cables_) cable->run->AskToFinish();
    cables_.clear();
}

void MeterLogger::Say(const std::string& line) {
    std::string text = "ohmwise-log: " + line + "\n";
    const std::lock_guard lock(progressMutex_);
    if (progress_) text.insert(0, "\r\033[K");
    std::fputs(text.c_str(), stderr);
}

std::vector<transport::THIDDeviceInfo> MeterLogger::Cables() {
    auto cables = listing_.GetDevices(transport::TDeviceModel::DMBrisk);
    for (auto& cable : listing_.GetDevices(transport::TDeviceModel::DMCP2110))
        cables.push_back(std::move(cable));
    return cables;
}

std::optional<int> MeterLogger::Choose(const std::vector<transport::THIDDeviceInfo>& found,
                                       std::vector<transport::THIDDeviceInfo>* chosen,
                                       std::vector<std::string>* missing,
                                       std::string* error) const {
    if (options_.all) {
        *chosen = found;
        return std::nullopt;
    }
    if (options_.devices.empty()) {
        if (found.size() == 1) {
            *chosen = found;
        } else if (found.size() > 1) {
            *error = std::to_string(found.size()) +
                     " cables are plugged in: choose one with --device (see --list)";
            return kExitUsage;
        } else if (!options_.launch.virtualBusSocket) {
            *error = "no cable is plugged in";
            return kExitFailure;
        }
        return std::nullopt;
    }
    for (const std::string& device : options_.devices) {
        const auto fitting = Fitting(found, device);
        if (fitting.size() > 1) {
            *error = std::to_string(fitting.size()) + " cables are " + device +
                     ": choose one by its path (see --list)";
            return kExitUsage;
        }
        if (fitting.empty()) {
            missing->push_back(device);
            continue;
        }
        for (const auto& taken : *chosen) {
            if (taken.DevicePath == fitting.front().DevicePath) {
                *error = "--device " + device + " names a cable that another --device names";
                return kExitUsage;
            }
        }
        chosen->push_back(fitting.front());
    }
    // Devices of other processes come once the socket is served: they are
    // waited for.
    if (!missing->empty() && !options_.launch.virtualBusSocket) {
        *error = "no cable is " + missing->front() + " (see --list)";
        return kExitFailure;
    }
    return std::nullopt;
}

std::unique_ptr<ReadingOutput> MeterLogger::OpenOutput(const std::string& file,
                                                       std::string* error) {
    bool quit = false;
    // The record table's CSV layout ends its records in CR LF.
    const bool csv = options_.format == OutputFormat::Csv;
    auto output = ReadingOutput::Open(file, csv ? "\r\n" : "\n", error, &quit);
    // A quit signal while a FIFO waited for its reader: nothing to write.
    if (quit) error->clear();
    if (output && csv) output->SetHeader(publish::CsvHeader());
    return output;
}

bool MeterLogger::OpenSharedOutput(std::string* error) {
    bool quit = false;
    const bool csv = options_.format == OutputFormat::Csv;
    sharedOutput_ = ReadingOutput::Open(options_.output, csv ? "\r\n" : "\n", error, &quit);
    if (quit) error->clear();
    if (sharedOutput_ && csv) sharedOutput_->SetHeader(publish::CsvHeader());
    return sharedOutput_ != nullptr;
}

std::unique_ptr<publish::MqttPublisher> MeterLogger::PublisherFor(Cable& cable) {
    if (!mqtt_) return nullptr;
    publish::MqttOptions mqtt = *mqtt_;
    mqtt.target.topic = cable.topic;
    // Its own connection, and so its own last will: one cable's status is
    // not another's.
    if (several_) mqtt.clientId = publish::ProcessClientId() + "-" + cable.name;
    // A warning about the password file is the run's, said once.
    if (!cables_.empty()) mqtt.warning.clear();
    const std::string prefix = several_ ? cable.name + ": " : "";
    mqtt.say = [this, prefix](const std::string& line) { Say(prefix + line); };
    // Only with --accept-commands does it subscribe to TOPIC/commands:
    // without, no command reaches the meter, whatever the broker lets by.
    if (options_.acceptCommands) {
        mqtt.onCommand = [this, &cable](std::string payload) { OnCommand(cable, payload); };
        mqtt.onCommandDropped = [this, name = cable.name](const std::string& why) {
            DropCommand(name, why);
        };
    }
    return std::make_unique<publish::MqttPublisher>(std::move(mqtt));
}

// What the meter is, for another machine to list it (publish/MeterInfo.h).
publish::MeterInfo MeterLogger::AnnounceInfo(const Cable& cable) const {
    const publish::MeterInfo info{
        .cable = cable.info.Model == transport::TDeviceModel::DMBrisk ? publish::CableKind::Brisk
                                                                      : publish::CableKind::Cp2110,
        .serial = cable.name,
        .program = "ohmwise-log",
        .version = OHMWISE_VERSION,
        .commands = options_.acceptCommands,
    };
    cable.publisher->Announce(TargetOf(cable).InfoTopic(), publish::MeterInfoJson(info));
    return info;
}

// The payload comes from the network: only a frame the console itself
// could have sent goes on.
void MeterLogger::OnCommand(Cable& cable, const std::string& payload) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    std::string why;
    if (!control::AcceptableCommand({bytes, payload.size()}, &why)) {
        return DropCommand(cable.name, why);
    }
    events_.Post([this, &cable, frame = std::vector<uint8_t>(bytes, bytes + payload.size())] {
        DeliverCommand(cable, frame);
    });
}

void MeterLogger::DeliverCommand(Cable& cable, std::vector<uint8_t> frame) {
    if (stopped_) return;
    if (cable.state == State::Ended)
        return DropCommand(cable.name, "the cable is not logged any more");
    if (cable.state != State::Logging) return DropCommand(cable.name, "the cable is away");
    cable.run->Post([frame = std::move(frame)](CableLogger& logger) { logger.Command(frame); });
}

void MeterLogger::DropCommand(const std::string& cable, const std::string& why) {
    if (const auto later = drops_.Drop(several_ ? cable : "", why)) {
        events_.Post([this, after = *later] { ArmDropLine(after); });
    }
}

void MeterLogger::ArmDropLine(std::chrono::milliseconds after) {
    if (stopped_ || dropLine_.isActive()) return;
    dropLine_.start(after);
}

// A cable's record: by its path; or, for a cable away, by its serial, as
// it may come back on another port.
MeterLogger::Cable* MeterLogger::Claiming(const transport::THIDDeviceInfo& info) const {
    for (const auto& cable : cables_) {
        if (cable->info.DevicePath == info.DevicePath) return cable.get();
    }
    for (const auto& cable : cables_) {
        if (cable->state == State::Away && !info.SerialNumber.empty() &&
            cable->info.SerialNumber == info.SerialNumber && cable->info.Model == info.Model)
            return cable.get();
    }
    return nullptr;
}

bool MeterLogger::TakeUp(const transport::THIDDeviceInfo& info, std::string* error) {
    auto record = std::make_unique<Cable>();
    Cable& cable = *record;
    std::vector<std::string> taken;
    for (const auto& other : cables_) taken.push_back(other->name);
    cable.name = UniqueCableName(transport::CableName(info), taken);
    cable.info = info;
    cable.counted = options_.count && !countTaken_;
    ReadingOutput* output = nullptr;
    if (options_.output && HasCablePlaceholder(*options_.output)) {
        cable.output = OpenOutput(WithCableName(*options_.output, cable.name), error);
        output = cable.output.get();
    } else {
        if (!sharedOutput_) OpenSharedOutput(error);
        output = sharedOutput_.get();
    }
    if (!output) return false;
    if (mqtt_) cable.topic = CableTopic(mqtt_->target.topic, cable.name, several_);
    cable.publisher = PublisherFor(cable);
    {
        const std::lock_guard lock(progressMutex_);
        ++cablesTaken_;
        if (cable.publisher) publishers_.push_back(cable.publisher.get());
    }
    CableLinks links{
        .output = output,
        .publisher = cable.publisher.get(),
        .framesTopic = {},
        .discovery = {},
        .report =
            [this, &cable](CableEvent event) {
                events_.Post([this, &cable, event] { OnEvent(cable, event); });
            },
        .logged = [this](const publish::LiveReading& reading) { ShowProgress(reading); },
        .say = [this](const std::string& line) { Say(line); },
        .commandDropped = [this,
                           name = cable.name](const std::string& why) { DropCommand(name, why); },
    };
    if (cable.publisher) {
        const publish::MeterInfo info = AnnounceInfo(cable);
        links.framesTopic = TargetOf(cable).FramesTopic();
        if (options_.haDiscovery) {
            publish::DiscoveryOptions discovery;
            discovery.prefix = *options_.haDiscovery;
            links.discovery.emplace(std::move(discovery), cable.topic, info);
        }
    }
    cable.run = std::make_unique<CableRun>(
        [this, name = cable.name, links] {
            return std::make_unique<CableLogger>(options_, name, links);
        },
        several_);
    cables_.push_back(std::move(record));
    cable.run->Post([info](CableLogger& logger) { logger.Open(info); });
    return true;
}

std::optional<int> MeterLogger::Start(std::string* error) {
    // On one terminal the progress line would land among the readings.
    progress_ = ::isatty(STDERR_FILENO) == 1 && (options_.output || ::isatty(STDOUT_FILENO) != 1);
    std::vector<transport::THIDDeviceInfo> chosen;
    if (const auto status = Choose(Cables(), &chosen, &missingDevices_, error)) return status;
    waitForOne_ = chosen.empty() && !options_.all && options_.devices.empty();
    for (const auto& info : chosen) {
        if (!TakeUp(info, error)) return error->empty() ? kExitDone : kExitFailure;
    }
    countTaken_ = !chosen.empty();
    if (chosen.empty() || !missingDevices_.empty()) {
        const std::string on =
            options_.launch.virtualBusSocket ? " on " + *options_.launch.virtualBusSocket : "";
        Say("waiting for a cable" + on);
    }
    if (options_.all) {
        detector_ = std::make_unique<transport::TUSBPNPDetector>(
            std::vector<std::string>{transport::GUID_DEVINTERFACE_HID});
        detector_->OnArrived = [this](const transport::THIDDeviceInfo&) {
            QTimer::singleShot(0, this, [this] { Look(); });
        };
    }
    if (options_.duration) {
        deadline_ = std::chrono::steady_clock::now() + *options_.duration;
        ArmDuration();
    }
    started_ = true;
    ArmLook();
    return std::nullopt;
}

void MeterLogger::ArmDuration() {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    durationTimer_.start(std::clamp<std::chrono::milliseconds>(left, {}, kLongestTimer));
}

void MeterLogger::ArmLook() {
    if (stopped_) return;
    const bool away = std::any_of(cables_.begin(), cables_.end(),
                                  [](const auto& cable) { return cable->state == State::Away; });
    int interval = -1;
    if (waitForOne_ || !missingDevices_.empty()) {
        interval = kLookForNewMs;
    } else if (away) {
        interval = kLookForAwayMs;
    } else if (options_.all) {
        interval = kLookForMoreMs;
    }
    if (interval < 0) {
        lookTimer_.stop();
    } else if (!lookTimer_.isActive() || lookTimer_.interval() != interval) {
        lookTimer_.start(interval);
    }
}

void MeterLogger::Look() {
    if (stopped_) return;
    std::vector<transport::THIDDeviceInfo> unclaimed;
    for (const auto& info : Cables()) {
        Cable* cable = Claiming(info);
        if (!cable) {
            unclaimed.push_back(info);
        } else if (cable->state == State::Away) {
            cable->state = State::Opening;
            cable->info = info;
            cable->run->Post([info](CableLogger& logger) { logger.Open(info); });
        }
    }
    std::vector<transport::THIDDeviceInfo> newcomers;
    if (options_.all) {
        newcomers = unclaimed;
    } else if (waitForOne_ && unclaimed.size() == 1) {
        newcomers = unclaimed;
        waitForOne_ = false;
    }
    for (auto device = missingDevices_.begin(); device != missingDevices_.end();) {
        const auto fitting = Fitting(unclaimed, *device);
        if (fitting.size() != 1) {
            ++device;
            continue;
        }
        newcomers.push_back(fitting.front());
        device = missingDevices_.erase(device);
    }
    for (const auto& info : newcomers) {
        std::string error;
        if (!TakeUp(info, &error)) {
            if (!error.empty()) Say(error);
            return Stop(error.empty() ? kExitDone : kExitFailure);
        }
    }
    if (!newcomers.empty()) countTaken_ = true;
    ArmLook();
}

void MeterLogger::OnEvent(Cable& cable, CableEvent event) {
    // A cable given up has no say any more.
    if (stopped_ || cable.state == State::Ended) return;
    switch (event) {
        case CableEvent::Opened:
            cable.state = State::Logging;
            cable.wasOpen = true;
            break;
        case CableEvent::OpenFailed:
            // Tried again at the next looks: one that was open before until
            // it opens; a new one for a while, since a cable just plugged in
            // may refuse at first (udev has not yet given its node the
            // rule's mode; a listing of the cables, which opens each for its
            // serial, holds it for that moment).
            if (cable.wasOpen || ++cable.openAttempts < kOpenAttempts) {
                cable.state = State::Away;
                break;
            }
            Say("cannot open the cable " + cable.info.DevicePath);
            failed_ = true;
            GiveUp(cable);
            break;
        case CableEvent::InUse:
            // Another program reads it: not this run's to take, and not for
            // a moment.
            if (cable.wasOpen) {
                cable.state = State::Away;
                break;
            }
            Say("the cable " + cable.info.DevicePath + " is in use by another program");
            failed_ = true;
            GiveUp(cable);
            break;
        case CableEvent::Gone:
            if (!options_.noWait) {
                cable.state = State::Away;
                break;
            }
            GiveUp(cable);
            lastGone_ = true;
            break;
        case CableEvent::Counted:
            GiveUp(cable);
            lastGone_ = false;
            break;
        case CableEvent::Failed:
            failed_ = true;
            GiveUp(cable);
            break;
        case CableEvent::OutputFailed: {
            const ReadingOutput& output = cable.output ? *cable.output : *sharedOutput_;
            if (output.ReaderGone()) return Stop(kExitDone);
            Say(output.Failure());
            return Stop(kExitFailure);
        }
    }
    {
        const std::lock_guard lock(progressMutex_);
        away_ = static_cast<int>(std::count_if(
            cables_.begin(), cables_.end(), [](const auto& c) { return c->state == State::Away; }));
    }
    EndIfDone();
    ArmLook();
}

void MeterLogger::GiveUp(Cable& cable) {
    cable.state = State::Ended;
    cable.run->Finish();
    // Its publisher stays connected while the others log on.
    if (cable.publisher) cable.publisher->SetAvailable(false);
}

// Whether a cable the run waits for is still to come.
bool MeterLogger::Awaiting() const {
    return waitForOne_ || !missingDevices_.empty();
}

// The run ends once every cable --count waits for has its readings, or once
// no cable is left to log; a failure of one cable outweighs the rest.
void MeterLogger::EndIfDone() {
    if (stopped_ || !started_) return;
    bool counted = false;
    bool countedLeft = false;
    bool left = false;
    for (const auto& cable : cables_) {
        const bool ended = cable->state == State::Ended;
        counted = counted || cable->counted;
        countedLeft = countedLeft || (cable->counted && !ended);
        left = left || !ended;
    }
    const bool done = (counted && !countedLeft) || (!cables_.empty() && !left && !Awaiting());
    if (!done) return;
    Stop(failed_ ? kExitFailure : lastGone_ ? kExitCableGone : kExitDone);
}

void MeterLogger::ShowProgress(const publish::LiveReading& reading) {
    if (!progress_) return;
    const int64_t total = ++logged_;
    const std::lock_guard lock(progressMutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ < kProgressEvery) return;
    lastProgress_ = now;
    size_t pending = 0;
    for (const publish::MqttPublisher* publisher : publishers_) pending += publisher->Pending();
    std::string text;
    if (several_) {
        text = std::to_string(total) + (total == 1 ? " reading from " : " readings from ") +
               std::to_string(cablesTaken_) + (cablesTaken_ == 1 ? " cable" : " cables");
        if (away_ > 0) text += ", " + std::to_string(away_) + " away";
    } else {
        std::string value = reading.state;
        if (reading.mainValue) {
            value.clear();
            decode::AppendShownNumber(value, *reading.mainValue, reading.mainDecimals);
        }
        text = std::to_string(reading.number) + (reading.number == 1 ? " reading" : " readings") +
               ", last " + value + " " + reading.mainUnit;
    }
    if (!publishers_.empty()) text += ", " + std::to_string(pending) + " waiting for the broker";
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
}

void MeterLogger::Stop(int status) {
    if (stopped_) return;
    stopped_ = true;
    // Also when a signal ends the run: a cable given up for a failure.
    if (status == kExitDone && failed_) status = kExitFailure;
    lookTimer_.stop();
    durationTimer_.stop();
    dropLine_.stop();
    detector_.reset();
    // Each stops its stream on its own thread; then they are waited for.
    for (const auto& cable : cables_) cable->run->AskToFinish();
    for (const auto& cable : cables_) cable->run->Finish();
    std::vector<ReadingOutput*> outputs;
    if (sharedOutput_) outputs.push_back(sharedOutput_.get());
    for (const auto& cable : cables_) {
        if (cable->output) outputs.push_back(cable->output.get());
    }
    for (ReadingOutput* output : outputs) {
        if (!output->Flush() && status == kExitDone && !output->ReaderGone()) {
            Say(output->Failure());
            status = kExitFailure;
        }
    }
    {
        const std::lock_guard lock(progressMutex_);
        if (progress_) std::fputs("\r\033[K", stderr);
        progress_ = false;
    }
    // Side by side: a broker that keeps them waiting does so once.
    std::vector<std::thread> stops;
    for (const auto& cable : cables_) {
        if (cable->publisher) {
            stops.emplace_back(
                [publisher = cable->publisher.get()] { publisher->Stop(kPublisherPatience); });
        }
    }
    for (std::thread& stop : stops) stop.join();
    // The publishers hand in no command any more.
    drops_.FlushNow();
    finish_(status);
}

}  // namespace ohmwise::logger
