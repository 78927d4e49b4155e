// The subscriber of a lab of meters (scripts/measure-lab.sh): subscribed
// with QoS 1 to a filter on a broker, it reads each message as a logged
// reading (a JSON line with "number", "time" and "cable") and counts per
// cable (by its topic) what arrived, twice, late or never (bench/lab/DeliveryTally.h),
// and the latency from the reading's "time" to its arrival here, taken as
// the message's callback starts. Sender and subscriber share the
// machine's clock; "time" has milliseconds, cut, so a latency reads up to
// 1 ms (0.5 ms on average) more than it was.
//
//   ohmwise_lab_subscriber HOST PORT FILTER [--cables FILE]
//
// It prints "subscribed" once the broker has the subscription. SIGUSR1
// opens the measuring window, SIGTERM or SIGINT closes it; then it prints
// one line of key=value figures over the readings received in the window
// (and with --cables one line per topic to FILE) and ends. Messages that
// are no reading (a status, an info) are counted as ignored.
#include <mosquitto.h>
#include <signal.h>
#include <time.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/lab/DeliveryTally.h"
#include "platform/IsoDateTime.h"

namespace {

using ohmwise::bench::Arrival;
using ohmwise::bench::CableCounts;
using ohmwise::bench::DeliveryTally;

// Set by the signal handlers; the instants on the monotonic clock, in ns.
std::atomic<int64_t> windowOpened{0};
std::atomic<int64_t> windowClosed{0};
volatile sig_atomic_t stopAsked = 0;
static_assert(std::atomic<int64_t>::is_always_lock_free, "the handlers store instants");

int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void OpenWindow(int) {
    windowOpened.store(Nanoseconds(CLOCK_MONOTONIC));
}

void CloseWindow(int) {
    int64_t none = 0;
    windowClosed.compare_exchange_strong(none, Nanoseconds(CLOCK_MONOTONIC));
    stopAsked = 1;
}

struct Run {
    std::string filter;
    DeliveryTally tally;
    std::vector<double> latencyMs;             // first arrivals in the window
    std::map<std::string, std::string> names;  // the "cable" of each topic's first reading
    int64_t ignored = 0;
    int64_t unreadable = 0;  // JSON with a number but no readable time or cable
    bool failed = false;
};

bool InWindow(int64_t at) {
    const int64_t opened = windowOpened.load();
    const int64_t closed = windowClosed.load();
    return opened != 0 && at >= opened && (closed == 0 || at < closed);
}

void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
    // The arrival first: parsing comes after it.
    const int64_t arrivedWall = Nanoseconds(CLOCK_REALTIME);
    const int64_t arrived = Nanoseconds(CLOCK_MONOTONIC);
    auto& run = *static_cast<Run*>(self);
    if (message->payloadlen <= 0 || static_cast<const char*>(message->payload)[0] != '{') {
        ++run.ignored;
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(static_cast<const char*>(message->payload), message->payloadlen));
    const QJsonObject reading = document.object();
    const qint64 number = reading.value("number").toInteger(-1);
    if (number < 0) {
        ++run.ignored;
        return;
    }
    const std::string cable = reading.value("cable").toString().toStdString();
    const auto sent =
        ohmwise::platform::ParseIsoDateTime(reading.value("time").toString().toStdString());
    if (cable.empty() || !sent) {
        ++run.unreadable;
        return;
    }
    // A cable is its topic: two loggers may have cables of one name, never
    // one topic (each cable has a topic of its own).
    const std::string topic = message->topic ? message->topic : "";
    run.names.try_emplace(topic, cable);
    const bool inWindow = InWindow(arrived);
    if (run.tally.Take(topic, number, inWindow) == Arrival::First && inWindow) {
        run.latencyMs.push_back(static_cast<double>(arrivedWall) / 1e6 -
                                static_cast<double>(*sent));
    }
}

void OnConnect(struct mosquitto* client, void* self, int rc) {
    auto& run = *static_cast<Run*>(self);
    if (rc != 0) {
        std::fprintf(stderr, "lab subscriber: the broker refused: %s\n",
                     mosquitto_connack_string(rc));
        run.failed = true;
        return;
    }
    mosquitto_subscribe(client, nullptr, run.filter.c_str(), 1);
}

void OnSubscribe(struct mosquitto*, void*, int, int, const int*) {
    std::printf("subscribed\n");
    std::fflush(stdout);
}

void Summary(Run& run, const char* cablesFile) {
    const auto counts = run.tally.Counts();
    CableCounts total;
    int64_t fewest = counts.empty() ? 0 : INT64_MAX;
    int64_t most = 0;
    FILE* perCable = cablesFile ? std::fopen(cablesFile, "w") : nullptr;
    for (const auto& [topic, c] : counts) {
        total.delivered += c.delivered;
        total.duplicates += c.duplicates;
        total.outOfOrder += c.outOfOrder;
        total.gaps += c.gaps;
        fewest = std::min(fewest, c.delivered);
        most = std::max(most, c.delivered);
        if (perCable) {
            std::fprintf(perCable,
                         "%s cable=%s delivered=%lld duplicates=%lld out_of_order=%lld gaps=%lld\n",
                         topic.c_str(), run.names[topic].c_str(),
                         static_cast<long long>(c.delivered), static_cast<long long>(c.duplicates),
                         static_cast<long long>(c.outOfOrder), static_cast<long long>(c.gaps));
        }
    }
    if (perCable) std::fclose(perCable);
    const int64_t opened = windowOpened.load();
    const int64_t closed = windowClosed.load();
    const double seconds = opened != 0 && closed > opened ? double(closed - opened) / 1e9 : 0;
    const double median = ohmwise::bench::Percentile(run.latencyMs, 0.5);
    const double p99 = ohmwise::bench::Percentile(run.latencyMs, 0.99);
    const double highest = ohmwise::bench::Percentile(run.latencyMs, 1.0);
    std::printf(
        "cables=%zu readings=%lld fewest=%lld most=%lld duplicates=%lld out_of_order=%lld "
        "gaps=%lld latency_median_ms=%.2f latency_p99_ms=%.2f latency_max_ms=%.2f "
        "window_s=%.3f ignored=%lld unreadable=%lld\n",
        counts.size(), static_cast<long long>(total.delivered), static_cast<long long>(fewest),
        static_cast<long long>(most), static_cast<long long>(total.duplicates),
        static_cast<long long>(total.outOfOrder), static_cast<long long>(total.gaps), median, p99,
        highest, seconds, static_cast<long long>(run.ignored),
        static_cast<long long>(run.unreadable));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--cables") == 0)) {
        std::fprintf(stderr, "usage: ohmwise_lab_subscriber HOST PORT FILTER [--cables FILE]\n");
        return 2;
    }
    const char* host = argv[1];
    const int port = std::atoi(argv[2]);
    const char* cablesFile = argc == 6 ? argv[5] : nullptr;

    struct sigaction open {};
    open.sa_handler = OpenWindow;
    sigaction(SIGUSR1, &open, nullptr);
    struct sigaction close {};
    close.sa_handler = CloseWindow;
    sigaction(SIGTERM, &close, nullptr);
    sigaction(SIGINT, &close, nullptr);

    Run run;
    run.filter = argv[3];
    mosquitto_lib_init();
    const std::string id = "ohmwise-lab-subscriber-" + std::to_string(::getpid());
    struct mosquitto* client = mosquitto_new(id.c_str(), true, &run);
    mosquitto_connect_callback_set(client, OnConnect);
    mosquitto_subscribe_callback_set(client, OnSubscribe);
    mosquitto_message_callback_set(client, OnMessage);
    if (const int rc = mosquitto_connect(client, host, port, 30); rc != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "lab subscriber: cannot connect to %s:%d: %s\n", host, port,
                     mosquitto_strerror(rc));
        return 1;
    }
    int status = 0;
    while (!stopAsked && !run.failed) {
        errno = 0;
        const int rc = mosquitto_loop(client, 100, 1);
        // A signal cuts the wait short; that is no failure.
        if (rc == MOSQ_ERR_ERRNO && errno == EINTR) continue;
        if (rc != MOSQ_ERR_SUCCESS) {
            std::fprintf(stderr, "lab subscriber: %s\n", mosquitto_strerror(rc));
            status = 1;
            break;
        }
    }
    if (run.failed) status = 1;
    mosquitto_disconnect(client);
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
    Summary(run, cablesFile);
    return status;
}
