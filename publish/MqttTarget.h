#pragma once
// Where readings go: mqtt://HOST[:PORT]/TOPIC, or mqtts:// for TLS checked
// against the system's CA store. The port is 1883 (8883 with TLS) unless
// given; an IPv6 address stands in brackets. The topic takes the readings;
// TOPIC/status holds the retained "online" or "offline".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ohmwise::publish {

struct MqttTarget {
    bool tls = false;
    std::string host;
    uint16_t port = 1883;
    std::string topic;

    std::string StatusTopic() const { return topic + "/status"; }
    // HOST:PORT, for messages.
    std::string Address() const;
};

// Null with a one-line reason when the text is no such address.
std::optional<MqttTarget> ParseMqttTarget(std::string_view text, std::string* error);

}  // namespace ohmwise::publish
