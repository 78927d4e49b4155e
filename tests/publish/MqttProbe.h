#pragma once
// A subscriber and publisher of the test's own on libmosquitto, for what
// mosquitto_sub cannot show: binary payloads, the retain flag and the order
// of arrival across topics. Clean session: what is published while it is
// not connected is not for it.

#include <mosquitto.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/TestBroker.h"

namespace ohmwise::publish::testing {

struct ProbeMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class MqttProbe {
public:
    // Connects to the broker on `port` and subscribes to `filters` (QoS 1).
    MqttProbe(uint16_t port, std::vector<std::string> filters) : filters_(std::move(filters)) {
        mosquitto_lib_init();
        static std::atomic<int> probes{0};
        const std::string id =
            "ohmwise-probe-" + std::to_string(::getpid()) + "-" + std::to_string(++probes);
        marker_ = "ohmwise-test/" + id;
        filters_.push_back(marker_);
        client_ = mosquitto_new(id.c_str(), true, this);
        mosquitto_connect_callback_set(client_, &MqttProbe::OnConnect);
        mosquitto_subscribe_callback_set(client_, &MqttProbe::OnSubscribe);
        mosquitto_message_callback_set(client_, &MqttProbe::OnMessage);
        mosquitto_connect(client_, "127.0.0.1", port, 30);
        mosquitto_loop_start(client_);
    }
    ~MqttProbe() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    MqttProbe(const MqttProbe&) = delete;
    MqttProbe& operator=(const MqttProbe&) = delete;

    // Subscribed, and every retained message the subscriptions brought has
    // arrived: a marker published after them came back.
    bool Settled() {
        if (!support::WaitUntil([&] { return Subscribed(); })) return false;
        const std::string mark = "mark-" + std::to_string(++marks_);
        Publish(marker_, mark);
        return support::WaitUntil([&] {
            const std::lock_guard lock(mutex_);
            for (const ProbeMessage& message : messages_) {
                if (message.topic == marker_ && message.payload == mark) return true;
            }
            return false;
        });
    }

    bool Publish(const std::string& topic, const std::string& payload, bool retain = false) {
        return mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                 payload.data(), 1, retain) == MOSQ_ERR_SUCCESS;
    }

    // What arrived so far, in arrival order, without the markers.
    std::vector<ProbeMessage> Messages() {
        const std::lock_guard lock(mutex_);
        std::vector<ProbeMessage> messages;
        for (const ProbeMessage& message : messages_) {
            if (message.topic != marker_) messages.push_back(message);
        }
        return messages;
    }
    // The retained messages that arrived, by topic.
    std::map<std::string, std::string> Retained() {
        std::map<std::string, std::string> retained;
        for (const ProbeMessage& message : Messages()) {
            if (message.retained) retained[message.topic] = message.payload;
        }
        return retained;
    }
    std::vector<std::string> Payloads(const std::string& topic) {
        std::vector<std::string> payloads;
        for (const ProbeMessage& message : Messages()) {
            if (message.topic == topic) payloads.push_back(message.payload);
        }
        return payloads;
    }
    bool WaitForMessages(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return support::WaitUntil([&] { return Messages().size() >= count; }, limit);
    }

private:
    bool Subscribed() {
        const std::lock_guard lock(mutex_);
        return subscribed_ >= filters_.size();
    }

    static void OnConnect(struct mosquitto* client, void* self, int rc) {
        if (rc != 0) return;
        for (const std::string& filter : static_cast<MqttProbe*>(self)->filters_) {
            mosquitto_subscribe(client, nullptr, filter.c_str(), 1);
        }
    }
    static void OnSubscribe(struct mosquitto*, void* self, int, int, const int*) {
        auto& probe = *static_cast<MqttProbe*>(self);
        const std::lock_guard lock(probe.mutex_);
        ++probe.subscribed_;
    }
    static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
        auto& probe = *static_cast<MqttProbe*>(self);
        const std::lock_guard lock(probe.mutex_);
        std::string payload;
        if (message->payloadlen > 0) {
            payload.assign(static_cast<const char*>(message->payload),
                           static_cast<size_t>(message->payloadlen));
        }
        probe.messages_.push_back({message->topic, std::move(payload), message->retain});
    }

    std::vector<std::string> filters_;
    std::string marker_;
    int marks_ = 0;
    struct mosquitto* client_ = nullptr;
    std::mutex mutex_;
    size_t subscribed_ = 0;
    std::vector<ProbeMessage> messages_;
};

// The retained messages under `filters` now, as a new subscriber finds them.
inline std::map<std::string, std::string> RetainedAt(uint16_t port,
                                                     std::vector<std::string> filters) {
    MqttProbe probe(port, std::move(filters));
    if (!probe.Settled()) return {};
    return probe.Retained();
}

}  // namespace ohmwise::publish::testing
