#include "publish/RemoteMeters.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "publish/MqttClient.h"

namespace ohmwise::publish {

namespace {

constexpr int kQos = 1;

// Two views in one process are two clients: each needs an id of its own.
std::string ViewClientId() {
    static std::atomic<int> views{0};
    return ProcessClientId("view") + "-" + std::to_string(++views);
}

}  // namespace

std::optional<RemoteOptions> RemoteOptionsFor(const PublishSettings& settings, std::string* error) {
    const std::optional<MqttTarget> broker = ParseMqttFilter(settings.url, error);
    if (!broker) return std::nullopt;
    std::optional<MqttLogin> login = MqttLoginFor(settings, error);
    if (!login) return std::nullopt;
    RemoteOptions options;
    options.broker = *broker;
    options.user = std::move(login->user);
    options.password = std::move(login->password);
    options.warning = std::move(login->warning);
    return options;
}

RemoteMeters::RemoteMeters(RemoteOptions options)
    : options_(std::move(options)), table_(options_.broker.topic) {
    InitMosquittoOnce();
    thread_ = std::thread([this] { Run(); });
}

RemoteMeters::~RemoteMeters() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    // The thread has left its loop: the client is ours now.
    struct mosquitto* client = nullptr;
    {
        const std::lock_guard lock(mutex_);
        std::swap(client, client_);
        connected_ = false;
    }
    if (client) {
        // One turn of the loop takes the goodbye out; what arrives meanwhile
        // is passed over (stopping_).
        mosquitto_disconnect(client);
        mosquitto_loop(client, 50, 1);
        mosquitto_destroy(client);
    }
}

void RemoteMeters::Say(const std::string& line) const {
    if (options_.say) {
        options_.say(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

std::vector<RemoteMeter> RemoteMeters::Meters() const {
    const std::lock_guard lock(mutex_);
    return table_.Meters();
}

bool RemoteMeters::Connected() const {
    const std::lock_guard lock(mutex_);
    return connected_;
}

// Under mutex_, while connected.
void RemoteMeters::Subscribe(const std::string& topic) {
    mosquitto_subscribe(client_, nullptr, topic.c_str(), kQos);
}

std::optional<bool> RemoteMeters::Watch(const std::string& topic, MeterWatch watch) {
    const std::lock_guard lock(mutex_);
    const std::optional<bool> online = table_.Watch(topic);
    if (!online) return std::nullopt;
    watchers_[topic] = std::make_shared<Watcher>(Watcher{std::move(watch)});
    if (connected_ && client_) {
        if (const auto frames = table_.FramesSubscription(topic)) Subscribe(*frames);
    }
    return online;
}

void RemoteMeters::Unwatch(const std::string& topic) {
    // Waits for a handler running on the client's thread; on that thread
    // itself it is the handler's own call.
    const std::lock_guard callbacks(callbackMutex_);
    const std::lock_guard lock(mutex_);
    const auto it = watchers_.find(topic);
    if (it == watchers_.end()) return;
    it->second->active = false;
    watchers_.erase(it);
    table_.Unwatch(topic);
    if (connected_ && client_) {
        if (const auto frames = table_.FramesSubscription(topic)) {
            mosquitto_unsubscribe(client_, nullptr, frames->c_str());
        }
    }
}

bool RemoteMeters::SendCommand(const std::string& topic, std::span<const uint8_t> frame) {
    if (frame.empty() || frame.size() > kCommandLimit) return false;
    const std::string commands = topic + "/commands";
    if (!TopicMatches(table_.Filter(), topic) || !PublishableTopic(commands)) return false;
    const std::lock_guard lock(mutex_);
    if (!connected_ || !client_) return false;
    return mosquitto_publish(client_, nullptr, commands.c_str(), static_cast<int>(frame.size()),
                             frame.data(), kQos, false) == MOSQ_ERR_SUCCESS;
}

std::vector<RemoteMeters::Delivery> RemoteMeters::Route(std::vector<RemoteEvent> events) {
    std::vector<Delivery> deliveries;
    for (RemoteEvent& event : events) {
        if (event.kind == RemoteEvent::Kind::MetersChanged) {
            if (options_.metersChanged) deliveries.push_back({std::move(event), nullptr});
            continue;
        }
        const auto it = watchers_.find(event.topic);
        if (it != watchers_.end()) deliveries.push_back({std::move(event), it->second});
    }
    return deliveries;
}

void RemoteMeters::Deliver(const std::vector<Delivery>& deliveries) {
    for (const Delivery& delivery : deliveries) {
        const RemoteEvent& event = delivery.event;
        if (!delivery.watcher) {
            options_.metersChanged();
            continue;
        }
        // An earlier handler of this batch may have ended the watch.
        if (!delivery.watcher->active) continue;
        const MeterWatch& watch = delivery.watcher->watch;
        if (event.kind == RemoteEvent::Kind::Frames && watch.frames) {
            watch.frames(std::span(reinterpret_cast<const uint8_t*>(event.frames.data()),
                                   event.frames.size()));
        } else if (event.kind == RemoteEvent::Kind::Availability && watch.availability) {
            watch.availability(event.online);
        }
    }
}

void RemoteMeters::OnConnect(struct mosquitto*, void* self, int rc) {
    auto& view = *static_cast<RemoteMeters*>(self);
    std::string line;
    {
        const std::lock_guard lock(view.mutex_);
        if (rc != 0) {
            if (!view.toldAway_) {
                line = "MQTT broker " + view.options_.broker.Address() +
                       " refused the connection: " + mosquitto_connack_string(rc) +
                       "; it is tried again";
                view.toldAway_ = true;
            }
        } else {
            view.connected_ = true;
            // A fresh client with a clean session: every subscription again;
            // the broker answers them with the retained info and status.
            for (const std::string& topic : view.table_.Subscriptions()) view.Subscribe(topic);
            for (const auto& [topic, watcher] : view.watchers_) {
                if (const auto frames = view.table_.FramesSubscription(topic)) {
                    view.Subscribe(*frames);
                }
            }
            if (view.toldAway_) {
                line = "MQTT broker " + view.options_.broker.Address() + " answers again";
                view.toldAway_ = false;
            }
            view.changed_.notify_all();
        }
    }
    if (!line.empty()) {
        const std::lock_guard callbacks(view.callbackMutex_);
        view.Say(line);
    }
}

void RemoteMeters::OnMessage(struct mosquitto*, void* self,
                             const struct mosquitto_message* message) {
    auto& view = *static_cast<RemoteMeters*>(self);
    if (message->topic == nullptr || message->payloadlen < 0) return;
    const std::string_view payload(
        message->payload ? static_cast<const char*>(message->payload) : "",
        static_cast<size_t>(message->payloadlen));
    const std::lock_guard callbacks(view.callbackMutex_);
    std::vector<Delivery> deliveries;
    {
        const std::lock_guard lock(view.mutex_);
        if (view.stopping_) return;
        deliveries = view.Route(view.table_.Receive(message->topic, payload));
    }
    view.Deliver(deliveries);
}

bool RemoteMeters::Connect(std::string* why) {
    const std::string id = options_.clientId.empty() ? ViewClientId() : options_.clientId;
    struct mosquitto* client =
        NewMqttClient(id, this, options_.broker, options_.user, options_.password, why);
    if (client == nullptr) return false;
    mosquitto_connect_callback_set(client, &RemoteMeters::OnConnect);
    mosquitto_message_callback_set(client, &RemoteMeters::OnMessage);
    if (!ConnectMqttClient(client, options_.broker, why)) {
        mosquitto_destroy(client);
        return false;
    }
    const std::lock_guard lock(mutex_);
    client_ = client;
    return true;
}

void RemoteMeters::Disconnected(const std::string& why) {
    const std::lock_guard callbacks(callbackMutex_);
    std::vector<Delivery> deliveries;
    bool tell = false;
    {
        const std::lock_guard lock(mutex_);
        if (client_) mosquitto_destroy(client_);
        client_ = nullptr;
        connected_ = false;
        deliveries = Route(table_.Lost());
        tell = !toldAway_ && !stopping_;
        if (tell) toldAway_ = true;
    }
    if (tell) {
        Say("MQTT broker " + options_.broker.Address() + " is away (" + why +
            "); the meters published there are offline until it answers");
    }
    Deliver(deliveries);
}

void RemoteMeters::SleepRetry(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, delay, [this] { return stopping_; });
}

void RemoteMeters::Run() {
    if (!options_.warning.empty()) {
        const std::lock_guard callbacks(callbackMutex_);
        Say(options_.warning);
    }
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
        const auto answerBy = std::chrono::steady_clock::now() + options_.answerPatience;
        while (true) {
            {
                const std::lock_guard lock(mutex_);
                if (stopping_) break;
                if (connected_) delay = options_.firstRetry;
                if (!connected_ && std::chrono::steady_clock::now() >= answerBy) {
                    why = NoAnswerWithin(
                        std::chrono::ceil<std::chrono::seconds>(options_.answerPatience));
                    break;
                }
            }
            // Only this thread replaces the client; a call from another
            // thread (a command, a subscription) wakes the loop.
            errno = 0;
            const int rc = mosquitto_loop(client_, 250, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                why = MosquittoErrorText(rc, errno);
                break;
            }
        }
        if (!why.empty()) {
            Disconnected(why);
            backOff();
            continue;
        }
        break;  // stopping on a live connection
    }
}

}  // namespace ohmwise::publish
