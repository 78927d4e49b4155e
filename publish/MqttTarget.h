#pragma once
// Where readings go: mqtt://HOST[:PORT]/TOPIC, or mqtts:// for TLS checked
// against the system's CA store. The port is 1883 (8883 with TLS) unless
// given; an IPv6 address stands in brackets. Under TOPIC one meter:
//   TOPIC           each reading, a JSON line (publish/ReadingText.h)
//   TOPIC/frames    the meter's link frames as they came from the cable
//   TOPIC/status    retained "online" (cable there, program connected) or "offline"
//   TOPIC/info      retained: which cable and program (publish/MeterInfo.h)
//   TOPIC/commands  command frames for the meter, from another machine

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
    std::string FramesTopic() const { return topic + "/frames"; }
    std::string InfoTopic() const { return topic + "/info"; }
    std::string CommandsTopic() const { return topic + "/commands"; }
    // HOST:PORT, for messages.
    std::string Address() const;
};

// Null with a one-line reason when the text is no such address.
std::optional<MqttTarget> ParseMqttTarget(std::string_view text, std::string* error);

// The same address forms for a subscriber: the topic is a filter, where "+"
// stands for one whole level and "#", the last level, for any levels below
// ("mqtt://broker/lab/#"). Null with a one-line reason otherwise.
std::optional<MqttTarget> ParseMqttFilter(std::string_view text, std::string* error);

// Whether `filter` is a well-formed subscription filter (as above), and
// whether a topic matches it under MQTT's rules (a topic starting with "$"
// matches no filter that starts with a wildcard).
bool ValidFilter(std::string_view filter);
bool TopicMatches(std::string_view filter, std::string_view topic);

// Whether a broker takes `topic` to publish to: not empty, no + or #, no
// NUL, valid UTF-8, at most 65535 bytes.
bool PublishableTopic(std::string_view topic);

}  // namespace ohmwise::publish
