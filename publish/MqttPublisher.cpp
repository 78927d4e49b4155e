#include "publish/MqttPublisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "publish/MqttClient.h"

namespace ohmwise::publish {

namespace {

// Messages handed to the client at a time: enough to keep a local broker
// busy, few enough that a lost connection sends little twice.
constexpr size_t kWindow = 16;
constexpr int kQos = 1;
// How long the "offline" status may take on the way out.
constexpr auto kGoodbyePatience = std::chrono::milliseconds(1000);
constexpr std::string_view kOnline = "online";
constexpr std::string_view kOffline = "offline";
// MQTT's limit on a payload (its remaining length, less a little header).
constexpr size_t kLargestPayload = 268'435'455 - 65'540;

// The first publisher of a process goes by the process's id; each further
// one (a logger with several cables) needs one of its own, or the broker
// keeps throwing the older connection off.
std::string PublisherClientId() {
    static std::atomic<int> publishers{0};
    const int number = ++publishers;
    const std::string id = ProcessClientId();
    return number == 1 ? id : id + "-" + std::to_string(number);
}

}  // namespace

MqttPublisher::MqttPublisher(MqttOptions options)
    : options_(std::move(options)),
      commandsTopic_(options_.target.CommandsTopic()),
      clientId_(PublisherClientId()) {
    InitMosquittoOnce();
    topics_.push_back(options_.target.topic);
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
    Queue(0, std::move(payload));
}

bool MqttPublisher::PublishTo(const std::string& topic, std::string payload) {
    const std::lock_guard lock(mutex_);
    const std::optional<uint16_t> index = TopicIndex(topic);
    return index && Queue(*index, std::move(payload));
}

// Under mutex_.
std::optional<uint16_t> MqttPublisher::TopicIndex(const std::string& topic) {
    const auto known = std::find(topics_.begin(), topics_.end(), topic);
    if (known != topics_.end()) return static_cast<uint16_t>(known - topics_.begin());
    if (topics_.size() >= kTopicLimit || !PublishableTopic(topic)) return std::nullopt;
    topics_.push_back(topic);
    return static_cast<uint16_t>(topics_.size() - 1);
}

// Under mutex_.
bool MqttPublisher::Queue(uint16_t topic, std::string payload) {
    if (stopped_ || payload.size() > kLargestPayload) return false;
    if (waiting_.size() + inFlight_.size() >= options_.capacity && !waiting_.empty()) {
        if (droppedUntold_ == 0 && dropped_ == 0) {
            Say("MQTT: " + std::to_string(options_.capacity) +
                " readings wait for the broker; the oldest are dropped from now on");
        }
        waiting_.pop_front();
        ++dropped_;
        ++droppedUntold_;
    }
    waiting_.push_back({topic, std::move(payload)});
    SendWaiting();
    return true;
}

bool MqttPublisher::Announce(const std::string& topic, std::string payload) {
    const std::lock_guard lock(mutex_);
    if (stopped_ || payload.size() > kLargestPayload || !PublishableTopic(topic)) return false;
    auto it = retained_.find(topic);
    if (it == retained_.end()) {
        if (retained_.size() >= kTopicLimit) return false;
        it = retained_.emplace(topic, Retained{}).first;
    }
    it->second = {std::move(payload), -1};
    if (connected_ && client_) SendRetained(it->first, it->second);
    return true;
}

void MqttPublisher::SetAvailable(bool available) {
    const std::lock_guard lock(mutex_);
    if (available == available_) return;
    available_ = available;
    if (connected_ && client_ && !stopped_) SendStatus(available_);
}

// Under mutex_, while connected.
void MqttPublisher::SendStatus(bool online) {
    const std::string_view text = online ? kOnline : kOffline;
    statusAcked_ = false;
    statusSent_ = online;
    mosquitto_publish(client_, &statusMid_, options_.target.StatusTopic().c_str(),
                      static_cast<int>(text.size()), text.data(), kQos, true);
}

// Under mutex_, while connected.
void MqttPublisher::SendRetained(const std::string& topic, Retained& retained) {
    mosquitto_publish(client_, &retained.mid, topic.c_str(),
                      static_cast<int>(retained.payload.size()), retained.payload.data(), kQos,
                      true);
}

void MqttPublisher::SendWaiting() {
    while (connected_ && client_ && inFlight_.size() < kWindow && !waiting_.empty()) {
        int mid = 0;
        const Outgoing& message = waiting_.front();
        const int rc = mosquitto_publish(client_, &mid, topics_[message.topic].c_str(),
                                         static_cast<int>(message.payload.size()),
                                         message.payload.data(), kQos, false);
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
    // What the meter is before whether it is there: a subscriber that sees
    // it online knows what it is.
    for (auto& [topic, retained] : retained_) SendRetained(topic, retained);
    SendStatus(available_);
    // A fresh client has no subscription: it is made again each time.
    if (options_.onCommand) {
        mosquitto_subscribe(client_, nullptr, commandsTopic_.c_str(), kQos);
    }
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
    }
    for (auto it = publisher.inFlight_.begin(); it != publisher.inFlight_.end(); ++it) {
        if (it->mid == mid) {
            publisher.inFlight_.erase(it);
            break;
        }
    }
    // A clear the broker has is done with: nothing is left to send again.
    for (auto it = publisher.retained_.begin(); it != publisher.retained_.end(); ++it) {
        if (it->second.mid == mid) {
            if (it->second.payload.empty()) publisher.retained_.erase(it);
            break;
        }
    }
    publisher.SendWaiting();
    publisher.changed_.notify_all();
}

void MqttPublisher::OnMessage(struct mosquitto*, void* self,
                              const struct mosquitto_message* message) {
    auto& publisher = *static_cast<MqttPublisher*>(self);
    if (!publisher.options_.onCommand || message->topic == nullptr ||
        publisher.commandsTopic_ != message->topic || message->payloadlen < 0) {
        return;
    }
    {
        // Stop runs the client's loop on its own thread for the goodbye: no
        // command is handed on from there.
        const std::lock_guard lock(publisher.mutex_);
        if (publisher.stopping_) return;
    }
    const auto size = static_cast<size_t>(message->payloadlen);
    std::string why;
    if (message->retain) {
        why = "a retained message, which the broker would hand in again at every connection";
    } else if (size > kCommandLimit) {
        why = std::to_string(size) + " bytes: longer than any command";
    }
    if (!why.empty()) {
        if (publisher.options_.onCommandDropped) publisher.options_.onCommandDropped(why);
        return;
    }
    std::string payload;
    if (size > 0) payload.assign(static_cast<const char*>(message->payload), size);
    publisher.options_.onCommand(std::move(payload));
}

bool MqttPublisher::Connect(std::string* why) {
    const MqttTarget& target = options_.target;
    const std::string id = options_.clientId.empty() ? clientId_ : options_.clientId;
    struct mosquitto* client =
        NewMqttClient(id, this, target, options_.user, options_.password, why);
    if (client == nullptr) return false;
    mosquitto_connect_callback_set(client, &MqttPublisher::OnConnect);
    mosquitto_publish_callback_set(client, &MqttPublisher::OnPublish);
    mosquitto_message_callback_set(client, &MqttPublisher::OnMessage);
    mosquitto_will_set(client, target.StatusTopic().c_str(), static_cast<int>(kOffline.size()),
                       kOffline.data(), kQos, true);
    if (!ConnectMqttClient(client, target, why)) {
        mosquitto_destroy(client);
        return false;
    }
    const std::lock_guard lock(mutex_);
    client_ = client;
    accepted_ = false;
    statusMid_ = -1;
    statusAcked_ = false;
    statusSent_.reset();
    // Message ids are the client's: the new one starts again from 1.
    for (auto& [topic, retained] : retained_) retained.mid = -1;
    return true;
}

void MqttPublisher::Disconnected(const std::string& why) {
    const std::lock_guard lock(mutex_);
    if (client_) mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
    accepted_ = false;
    // Unacknowledged messages go again, ahead of the ones that waited.
    while (!inFlight_.empty()) {
        waiting_.push_front(std::move(inFlight_.back().message));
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
                why = MosquittoErrorText(rc, errno);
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
        if (!statusSent_ || *statusSent_) SendStatus(false);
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
