// How long a reading takes from the publishing machine to a remote
// console's LCD, through a real mosquitto: from the publisher's session
// taking a frame off its cable to the remote session's LCD model showing
// the reading that frame carries.
//
// Publisher side: a meter session on a virtual CP2110 cable with the
// stand-in meter (10 readings/s), whose frameTaken records the instant and
// publishes the frame on TOPIC/frames (MqttPublisher::PublishTo), as a
// publishing program does. Remote side: the view of remote meters
// (RemoteMeters) watching TOPIC, whose frames go to the main thread and
// into a second session's receive path (Pump().OnChunk), as a console's
// remote backend hands them; its liveReading is the instant the LCD model
// has the reading (checked against the LCD's caption). Both sides share
// this process and its steady clock; the network between them is the
// loopback, so what is measured is the programs and the broker.
//
//   ohmwise_remote_latency [SECONDS] [WARMUP_SECONDS] [--broker mqtt://HOST[:PORT]/TOPIC]
//
// Without --broker it starts a mosquitto of its own on a free loopback
// port. It prints the readings measured, the median, 99th percentile and
// largest latency, and the part of the median before the frame reached the
// view (publisher, broker, view) and after it (the main thread's hand-over,
// the frame tick, the decoders). Not a test: run it by hand.
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/lab/DeliveryTally.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "publish/MeterInfo.h"
#include "publish/MqttPublisher.h"
#include "publish/RemoteMeters.h"
#include "session/MeterSession.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"

namespace {

using namespace ohmwise;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr const char* kSerial = "RLAT0001";
constexpr const char* kDefaultTopic = "bench/remote-latency";

uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A mosquitto of the run's own: loopback only, nothing saved, stopped with
// the object.
class OwnBroker {
public:
    bool Start() {
        port_ = FreeLoopbackPort();
        QFile config(folder_.filePath("mosquitto.conf"));
        if (!config.open(QIODevice::WriteOnly)) return false;
        // As root the broker would become the user "mosquitto".
        config.write(QString("listener %1 127.0.0.1\nallow_anonymous true\nuser %2\n")
                         .arg(port_)
                         .arg(::getpwuid(::getuid())->pw_name)
                         .toUtf8());
        config.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(folder_.filePath("broker.log"));
        process_.start("mosquitto", {"-c", config.fileName()});
        if (!process_.waitForStarted(5000)) return false;
        for (int i = 0; i < 100; ++i) {
            if (Accepts(port_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~OwnBroker() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(1000);
    }
    std::string Url(const std::string& topic) const {
        return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + topic;
    }

private:
    QTemporaryDir folder_;
    QProcess process_;
    uint16_t port_ = 0;
};

bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The instants of one frame on its way.
struct Trip {
    Bytes frame;
    Clock::time_point taken;                 // publisher's session took it off the cable
    std::optional<Clock::time_point> heard;  // the view's handler had it
};

struct Arguments {
    int seconds = 30;
    int warmup = 3;
    std::string broker;  // empty: a broker of the run's own
};

std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments arguments;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--broker" && i + 1 < argc) {
            arguments.broker = argv[++i];
        } else if (!argument.empty() && argument[0] != '-' && positional < 2) {
            const int value = std::atoi(argument.c_str());
            if (value <= 0 && !(positional == 1 && argument == "0")) return std::nullopt;
            (positional++ == 0 ? arguments.seconds : arguments.warmup) = value;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = Parse(argc, argv);
    if (!arguments) {
        std::fprintf(stderr,
                     "usage: ohmwise_remote_latency [SECONDS] [WARMUP_SECONDS] "
                     "[--broker mqtt://HOST[:PORT]/TOPIC]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    // The cable's lock goes to a runtime folder of the run's own (a
    // temporary folder is owner-only), so that two runs do not meet.
    QTemporaryDir runtime;
    if (!runtime.isValid()) {
        std::fprintf(stderr, "remote latency: cannot create a temporary folder\n");
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

    OwnBroker ownBroker;
    std::string url = arguments->broker;
    if (url.empty()) {
        if (!ownBroker.Start()) {
            std::fprintf(stderr, "remote latency: mosquitto did not start\n");
            return 1;
        }
        url = ownBroker.Url(kDefaultTopic);
    }
    std::string error;
    const auto target = publish::ParseMqttTarget(url, &error);
    if (!target) {
        std::fprintf(stderr, "remote latency: %s\n", error.c_str());
        return 2;
    }
    const std::string topic = target->topic;
    // The view's filter: everything beside the meter's own topic.
    publish::MqttTarget filter = *target;
    const auto slash = topic.rfind('/');
    filter.topic = (slash == std::string::npos ? std::string() : topic.substr(0, slash + 1)) + "#";

    // The cable: the stand-in meter on a virtual CP2110, on a bus of this
    // process alone (no real cable takes part).
    auto bus = std::make_shared<platform::hid::VirtualHidBus>();
    const auto previousBus = platform::hid::InstallBus(bus);
    sim::chips::VirtualCp2110 chip(std::make_shared<sim::StandInMeter>(),
                                   {.path = "vhid:remote-latency", .serialNumber = kSerial});
    chip.Plug(*bus);

    publish::MqttOptions publishing;
    publishing.target = *target;
    publishing.firstRetry = std::chrono::milliseconds(100);
    publish::MqttPublisher publisher(publishing);
    publisher.Announce(target->InfoTopic(),
                       publish::MeterInfoJson({publish::CableKind::Cp2110, kSerial,
                                               "ohmwise_remote_latency", "1.0.0.0"}));

    publish::RemoteOptions viewing;
    viewing.broker = filter;
    viewing.firstRetry = std::chrono::milliseconds(100);
    publish::RemoteMeters view(viewing);
    if (!ProcessUntil(
            [&] {
                for (const publish::RemoteMeter& meter : view.Meters())
                    if (meter.topic == topic && meter.online) return true;
                return false;
            },
            std::chrono::seconds(10))) {
        std::fprintf(stderr, "remote latency: the view does not list the meter on %s\n",
                     url.c_str());
        return 1;
    }

    std::vector<Trip> trips;  // by the order the publisher took the frames
    size_t remoteTaken = 0;
    std::optional<size_t> decoding;        // the trip the remote session decodes now
    std::vector<Clock::time_point> heard;  // per frames message, in arrival order
    int64_t outOfStep = 0;                 // a remote frame that is not the publisher's next
    int64_t lcdDisagrees = 0;
    int64_t publisherReadings = 0;
    std::vector<double> total, toView, afterView;
    Clock::time_point measureFrom = Clock::time_point::max();

    // What the remote session decodes: its frames in the order they came,
    // which is the publisher's (QoS 1, one queue).
    session::MeterSession remote({
        .liveReading =
            [&](const decode::Reading& reading) {
                const auto shown = Clock::now();
                if (!decoding) return;
                const Trip& trip = trips[*decoding];
                if (trip.taken < measureFrom) return;
                if (remote.Lcd().lblMainValue.Caption() != reading.mainText) ++lcdDisagrees;
                total.push_back(Ms(shown - trip.taken));
                if (trip.heard) {
                    toView.push_back(Ms(*trip.heard - trip.taken));
                    afterView.push_back(Ms(shown - *trip.heard));
                }
            },
        .frameTaken =
            [&](std::span<const uint8_t> frame) {
                const size_t index = remoteTaken++;
                const bool same = index < trips.size() &&
                                  std::equal(frame.begin(), frame.end(), trips[index].frame.begin(),
                                             trips[index].frame.end());
                decoding = same ? std::optional(index) : std::nullopt;
                if (!same) ++outOfStep;
                if (same && index < heard.size()) trips[index].heard = heard[index];
            },
    });
    remote.Pump().EnableFrameTimer(true);
    // Destroyed before the remote session: a hand-over still posted then is
    // dropped.
    QObject remoteSide;
    const std::string framesTopic = target->FramesTopic();
    publish::MeterWatch watch;
    // On the view's thread: the instant, then to the main thread, as a
    // remote backend hands its frames on.
    watch.frames = [&](std::span<const uint8_t> frames) {
        const auto at = Clock::now();
        QMetaObject::invokeMethod(
            &remoteSide,
            [&, at, bytes = Bytes(frames.begin(), frames.end())] {
                heard.push_back(at);
                remote.Pump().OnChunk(bytes.data(), static_cast<int32_t>(bytes.size()));
            },
            Qt::QueuedConnection);
    };
    const auto watched = view.Watch(topic, std::move(watch));
    if (!watched) {
        std::fprintf(stderr, "remote latency: the view does not watch %s\n", topic.c_str());
        return 1;
    }

    // One frame a message, so that the view's n-th message is the n-th frame.
    session::MeterSession local({
        .liveReading =
            [&](const decode::Reading&) {
                if (Clock::now() >= measureFrom) ++publisherReadings;
            },
        .frameTaken =
            [&](std::span<const uint8_t> frame) {
                trips.push_back({Bytes(frame.begin(), frame.end()), Clock::now(), std::nullopt});
                publisher.PublishTo(framesTopic, std::string(frame.begin(), frame.end()));
            },
    });
    if (!local.Connect()) {
        view.Unwatch(topic);
        std::fprintf(stderr, "remote latency: the virtual cable does not open\n");
        return 1;
    }
    measureFrom = Clock::now() + std::chrono::seconds(arguments->warmup);
    QTimer::singleShot(std::chrono::seconds(arguments->warmup + arguments->seconds), &app,
                       &QCoreApplication::quit);
    app.exec();
    view.Unwatch(topic);
    local.Close();
    publisher.Stop(std::chrono::seconds(1));
    chip.Unplug();
    platform::hid::InstallBus(previousBus);

    const size_t measured = total.size();
    std::printf("remote latency through %s, %d s after a %d s warm-up, 10 readings/s\n",
                url.c_str(), arguments->seconds, arguments->warmup);
    std::printf("readings:   %lld taken by the publisher, %zu shown by the remote LCD model\n",
                static_cast<long long>(publisherReadings), measured);
    std::printf("latency:    median %.2f ms, 99th percentile %.2f ms, largest %.2f ms\n",
                bench::Percentile(total, 0.5), bench::Percentile(total, 0.99),
                bench::Percentile(total, 1.0));
    std::printf(
        "of which:   to the view's handler median %.2f ms (p99 %.2f), "
        "from there to the LCD model median %.2f ms (p99 %.2f)\n",
        bench::Percentile(toView, 0.5), bench::Percentile(toView, 0.99),
        bench::Percentile(afterView, 0.5), bench::Percentile(afterView, 0.99));
    if (outOfStep != 0 || lcdDisagrees != 0) {
        std::printf("FRAMES OUT OF STEP: %lld, LCD captions that disagree: %lld\n",
                    static_cast<long long>(outOfStep), static_cast<long long>(lcdDisagrees));
        return 1;
    }
    return measured > 0 ? 0 : 1;
}
