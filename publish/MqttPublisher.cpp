#include "publish/MqttPublisher.h"

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ohmwise::publish {

namespace {

// Readings handed to the client at a time: enough to keep a local broker
// busy, few enough that a lost connection sends little twice.
constexpr size_t kWindow = 16;
constexpr int kKeepAliveSeconds = 30;
constexpr int kQos = 1;
// How long the "offline" status may take on the way out.
constexpr auto kGoodbyePatience = std::chrono::milliseconds(1000);
// Where Debian keeps the system's CA certificates.
constexpr const char* kSystemCaFolder = "/etc/ssl/certs";
constexpr std::string_view kOnline = "online";
constexpr std::string_view kOffline = "offline";

void InitLibraryOnce() {
    static const int done = [] { return mosquitto_lib_init(); }();
    (void)done;
}

std::string NoAnswerWithin(std::chrono::seconds patience) {
    return "no answer from the broker within " + std::to_string(patience.count()) + " s";
}

// `error` is errno as the failing call left it.
std::string ErrorText(int rc, int error) {
    if (rc == MOSQ_ERR_CONN_LOST) return "connection lost";
    if (rc == MOSQ_ERR_KEEPALIVE) return NoAnswerWithin(std::chrono::seconds(kKeepAliveSeconds));
    if (rc == MOSQ_ERR_ERRNO) return error != 0 ? std::strerror(error) : "no connection";
    return mosquitto_strerror(rc);
}

}  // namespace

std::string ProcessClientId() {
    char host[64] = {};
    ::gethostname(host, sizeof host - 1);
    return "ohmwise-" + std::string(host) + "-" + std::to_string(::getpid());
}

MqttPublisher::MqttPublisher(MqttOptions options) : options_(std::move(options)) {
    InitLibraryOnce();
    thread_ = std::thread([this] { Run(); });
}

MqttPublisher::~MqttPublisher() {
    Stop(std::chrono::milliseconds(2000));
}

void MqttPublisher::Say(const std::string& line) const {
    if (options_.say) {
        options_.say(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void MqttPublisher::Publish(std::string payload) {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    if (waiting_.size() + inFlight_.size() >= options_.capacity && !waiting_.empty()) {
        if (droppedUntold_ == 0 && dropped_ == 0) {
            Say("MQTT: " + std::to_string(options_.capacity) +
                " readings wait for the broker; the oldest are dropped from now on");
        }
        waiting_.pop_front();
        ++dropped_;
        ++droppedUntold_;
    }
    waiting_.push_back(std::move(payload));
    SendWaiting();
}

void MqttPublisher::SendWaiting() {
    while (connected_ && client_ && inFlight_.size() < kWindow && !waiting_.empty()) {
        int mid = 0;
        const std::string& payload = waiting_.front();
        const int rc =
            mosquitto_publish(client_, &mid, options_.target.topic.c_str(),
                              static_cast<int>(payload.size()), payload.data(), kQos, false);
        if (rc != MOSQ_ERR_SUCCESS) return;  // the loop sees the connection end
        inFlight_.push_back({mid, std::move(waiting_.front())});
        waiting_.pop_front();
    }
}

// The client sends again what is in flight right after the callback of an
// accepted connection returns: what is published from the callback, or from
// another thread before then, would go twice. The loop takes the accepted
// connection up once the client is through with it (Welcome).
void MqttPublisher::OnConnect(struct mosquitto*, void* self, int rc) {
    auto& publisher = *static_cast<MqttPublisher*>(self);
    const std::lock_guard lock(publisher.mutex_);
    if (rc == 0) {
        publisher.accepted_ = true;
        return;
    }
    if (!publisher.toldAway_) {
        publisher.Say("MQTT broker " + publisher.options_.target.Address() +
                      " refused the connection: " + mosquitto_connack_string(rc) +
                      "; readings wait in memory and it is tried again");
        publisher.toldAway_ = true;
    }
}

void MqttPublisher::Welcome() {
    const std::lock_guard lock(mutex_);
    if (!accepted_ || connected_) return;
    connected_ = true;
    mosquitto_publish(client_, &statusMid_, options_.target.StatusTopic().c_str(),
                      static_cast<int>(kOnline.size()), kOnline.data(), kQos, true);
    if (toldAway_) {
        Say("MQTT broker " + options_.target.Address() + " answers again; " +
            std::to_string(waiting_.size()) + " waiting readings follow");
        toldAway_ = false;
    }
    if (droppedUntold_ > 0) {
        Say("MQTT: " + std::to_string(droppedUntold_) +
            " readings were dropped while the broker was away (" + std::to_string(dropped_) +
            " in all)");
        droppedUntold_ = 0;
    }
    SendWaiting();
    changed_.notify_all();
}

void MqttPublisher::OnPublish(struct mosquitto*, void* self, int mid) {
    auto& publisher = *static_cast<MqttPublisher*>(self);
    const std::lock_guard lock(publisher.mutex_);
    if (mid == publisher.statusMid_) {
        publisher.statusAcked_ = true;
    } else {
        for (auto it = publisher.inFlight_.begin(); it != publisher.inFlight_.end(); ++it) {
            if (it->mid == mid) {
                publisher.inFlight_.erase(it);
                break;
            }
        }
    }
    publisher.SendWaiting();
    publisher.changed_.notify_all();
}

bool MqttPublisher::Connect(std::string* why) {
    const MqttTarget& target = options_.target;
    const std::string id = options_.clientId.empty() ? ProcessClientId() : options_.clientId;
    struct mosquitto* client = mosquitto_new(id.c_str(), true, this);
    if (client == nullptr) {
        *why = "cannot make a client";
        return false;
    }
    mosquitto_threaded_set(client, true);
    mosquitto_connect_callback_set(client, &MqttPublisher::OnConnect);
    mosquitto_publish_callback_set(client, &MqttPublisher::OnPublish);
    mosquitto_will_set(client, target.StatusTopic().c_str(), static_cast<int>(kOffline.size()),
                       kOffline.data(), kQos, true);
    if (!options_.user.empty()) {
        mosquitto_username_pw_set(client, options_.user.c_str(),
                                  options_.password ? options_.password->c_str() : nullptr);
    }
    if (target.tls) {
        mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        mosquitto_tls_set(client, nullptr, kSystemCaFolder, nullptr, nullptr, nullptr);
    }
    // Without waiting for the TCP connection: a host that does not answer
    // must not hold up a stop; the loop sees the connection come or fail.
    const int rc =
        mosquitto_connect_async(client, target.host.c_str(), target.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        *why = ErrorText(rc, errno);
        mosquitto_destroy(client);
        return false;
    }
    const std::lock_guard lock(mutex_);
    client_ = client;
    accepted_ = false;
    statusMid_ = -1;
    statusAcked_ = false;
    return true;
}

void MqttPublisher::Disconnected(const std::string& why) {
    const std::lock_guard lock(mutex_);
    if (client_) mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
    accepted_ = false;
    // Unacknowledged readings go again, ahead of the ones that waited.
    while (!inFlight_.empty()) {
        waiting_.push_front(std::move(inFlight_.back().payload));
        inFlight_.pop_back();
    }
    if (!toldAway_ && !stopping_) {
        Say("MQTT broker " + options_.target.Address() + " is away (" + why +
            "); readings wait in memory until it answers");
        toldAway_ = true;
    }
    changed_.notify_all();
}

void MqttPublisher::SleepRetry(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, delay, [this] { return stopping_; });
}

void MqttPublisher::Run() {
    if (!options_.warning.empty()) Say(options_.warning);
    auto delay = options_.firstRetry;
    const auto backOff = [&] {
        SleepRetry(delay);
        delay = std::min(delay * 2, options_.longestRetry);
    };
    while (true) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        std::string why;
        if (!Connect(&why)) {
            Disconnected(why);
            backOff();
            continue;
        }
        // A broker that takes the connection and never answers would
        // otherwise only be found by the keep-alive, with no reason given.
        const auto answerBy = std::chrono::steady_clock::now() + options_.answerPatience;
        while (true) {
            {
                const std::lock_guard lock(mutex_);
                if (stopping_) break;
                if (connected_) delay = options_.firstRetry;
                if (!accepted_ && std::chrono::steady_clock::now() >= answerBy) {
                    why = NoAnswerWithin(
                        std::chrono::ceil<std::chrono::seconds>(options_.answerPatience));
                    break;
                }
            }
            // A publish from another thread wakes the loop; the time-out only
            // bounds how long a stop waits.
            errno = 0;
            const int rc = mosquitto_loop(client_, 250, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                why = ErrorText(rc, errno);
                break;
            }
            Welcome();
        }
        if (!why.empty()) {
            Disconnected(why);
            backOff();
            continue;
        }
        break;  // stopping on a live connection
    }
}

void MqttPublisher::Stop(std::chrono::milliseconds patience) {
    {
        std::unique_lock lock(mutex_);
        if (stopped_) return;
        stopped_ = true;  // no more readings
    }
    // The loop keeps running while the last readings go out.
    {
        std::unique_lock lock(mutex_);
        // A broker known to be away is not waited for.
        changed_.wait_for(lock, patience,
                          [this] { return toldAway_ || (waiting_.empty() && inFlight_.empty()); });
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    // The thread has left its loop: the client is ours now.
    std::unique_lock lock(mutex_);
    if (client_ && connected_) {
        int mid = 0;
        statusAcked_ = false;
        mosquitto_publish(client_, &mid, options_.target.StatusTopic().c_str(),
                          static_cast<int>(kOffline.size()), kOffline.data(), kQos, true);
        statusMid_ = mid;
        const auto deadline = std::chrono::steady_clock::now() + kGoodbyePatience;
        while (!statusAcked_ && std::chrono::steady_clock::now() < deadline) {
            lock.unlock();
            if (mosquitto_loop(client_, 50, 1) != MOSQ_ERR_SUCCESS) {
                lock.lock();
                break;
            }
            lock.lock();
        }
        mosquitto_disconnect(client_);
        lock.unlock();
        mosquitto_loop(client_, 50, 1);
        lock.lock();
    }
    if (client_) mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
    const size_t left = waiting_.size() + inFlight_.size();
    if (left > 0) Say("MQTT: " + std::to_string(left) + " readings were not delivered");
    if (droppedUntold_ > 0) {
        Say("MQTT: " + std::to_string(dropped_) + " readings were dropped in all");
    }
}

size_t MqttPublisher::Pending() const {
    const std::lock_guard lock(mutex_);
    return waiting_.size() + inFlight_.size();
}

uint64_t MqttPublisher::Dropped() const {
    const std::lock_guard lock(mutex_);
    return dropped_;
}

bool MqttPublisher::Connected() const {
    const std::lock_guard lock(mutex_);
    return connected_;
}

}  // namespace ohmwise::publish
