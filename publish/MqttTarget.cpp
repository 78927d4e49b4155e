/*
 * Turns the text of an MQTT address into TLS flag, host, port and topic, and applies MQTT's rules
 * for topics and filters. Publishers and subscribers share one parser, which differs for them only
 * in the check on the topic: no wildcards for the one, a well-formed filter for the other.
 * Checking and matching a filter use the same splitter, so they agree on where a level ends. A
 * failed parse gives null and a reason that leaves out an address holding an @.
 */
#include "publish/MqttTarget.h"

#include <mosquitto.h>

#include "platform/ParseInteger.h"

namespace ohmwise::publish {

namespace {

// Returns false so that a bool parser can set its reason and leave in one statement; ParseAddress
// discards the result. A null error drops the text.
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// A user name or password never goes in the address: it would show in every
// message about the broker and in the command line of the process.
constexpr const char* kNoUserInformation =
    "an MQTT address holds no user name or password (before an @); they are given apart";

// The address for a message: quoted, unless an "@" in it may stand behind a
// password.
std::string Shown(std::string_view text) {
    if (text.find('@') != std::string_view::npos) return "the address";
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

// HOST, HOST:PORT, [V6], [V6]:PORT.
bool ParseAuthority(std::string_view authority, MqttTarget& target, std::string* error) {
    std::string_view port;
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return Fail(error, "an address opened with [ lacks ]");
        // [::1]:1884 puts close at 4: the host is the three characters from 1, ::1, and rest is
        // :1884.
        target.host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) return Fail(error, "text after the address in brackets");
            port = rest.substr(1);
        }
    } else {
        const size_t colon = authority.rfind(':');
        target.host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (target.host.empty()) return Fail(error, "no host");
    if (authority.find(':') != std::string_view::npos && !authority.starts_with('[') &&
        port.empty()) {
        return Fail(error, "no port after the colon");
    }
    // An empty port leaves target.port as ParseAddress set it. The range is tested before the
    // cast, which would turn 65536 into 0.
    if (!port.empty()) {
        const auto number = platform::ParseInteger(port);
        if (!number || *number < 1 || *number > 65535)
            return Fail(error, "\"" + std::string(port) + "\" is no port number (1 to 65535)");
        target.port = static_cast<uint16_t>(*number);
    }
    return true;
}

}  // namespace

std::string MqttTarget::Address() const {
    // ParseAuthority strips the brackets, so they are put back here: host ::1 with port 1883 gives
    // [::1]:1883.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

namespace {

enum class TopicUse { Publish, Subscribe };

// Splits a topic or filter at "/", one level at a time.
class Levels {
public:
    explicit Levels(std::string_view text) : rest_(text) {}
    // a//b gives a, an empty level and b. The end is marked by done_ and not by an empty rest_,
    // because after the slash of a/ one empty level is still to come.
    bool Next(std::string_view* level) {
        if (done_) return false;
        const size_t slash = rest_.find('/');
        *level = rest_.substr(0, slash);
        if (slash == std::string_view::npos) {
            done_ = true;
        } else {
            rest_.remove_prefix(slash + 1);
        }
        return true;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

std::optional<MqttTarget> ParseAddress(std::string_view text, std::string* error, TopicUse use) {
    MqttTarget target;
    const std::string shown = Shown(text);
    if (text.starts_with("mqtts://")) {
        target.tls = true;
        target.port = 8883;
        text.remove_prefix(8);
    } else if (text.starts_with("mqtt://")) {
        text.remove_prefix(7);
    } else {
        Fail(error, shown + " is no mqtt:// or mqtts:// address");
        return std::nullopt;
    }
    const size_t slash = text.find('/');
    const std::string_view authority = text.substr(0, slash);
    // Only the authority is searched, since a topic may hold an @: h/a@b passes with the topic
    // a@b.
    if (authority.find('@') != std::string_view::npos) {
        Fail(error, kNoUserInformation);
        return std::nullopt;
    }
    if (slash == std::string_view::npos || slash + 1 >= text.size()) {
        Fail(error, shown + " names no topic (mqtt://HOST[:PORT]/TOPIC)");
        return std::nullopt;
    }
    std::string reason;
    // With u:p/w@h/t the authority is u:p; p is no port, and the @ further on selects the reason
    // about passwords.
    if (!ParseAuthority(authority, target, &reason)) {
        // A password with a slash in it ends the authority early: what is
        // left of it is no host or port, and the rest sits in the topic.
        Fail(error, text.find('@') != std::string_view::npos ? std::string(kNoUserInformation)
                                                             : shown + ": " + reason);
        return std::nullopt;
    }
    target.topic = text.substr(slash + 1);
    if (use == TopicUse::Publish) {
        // Wildcards subscribe; they cannot be published to.
        if (target.topic.find_first_of("+#") != std::string::npos) {
            Fail(error, shown + ": a topic to publish to holds no + or #");
            return std::nullopt;
        }
    } else if (!ValidFilter(target.topic)) {
        Fail(error, shown + ": + and # stand for whole levels, # only for the last one");
        return std::nullopt;
    }
    // A NUL would end the topic early in the client library.
    if (target.topic.find('\0') != std::string::npos) {
        Fail(error, shown + ": the topic holds a NUL character");
        return std::nullopt;
    }
    return target;
}

}  // namespace

std::optional<MqttTarget> ParseMqttTarget(std::string_view text, std::string* error) {
    return ParseAddress(text, error, TopicUse::Publish);
}

std::optional<MqttTarget> ParseMqttFilter(std::string_view text, std::string* error) {
    return ParseAddress(text, error, TopicUse::Subscribe);
}

bool ValidFilter(std::string_view filter) {
    if (filter.empty()) return false;
    Levels levels(filter);
    std::string_view level;
    bool afterHash = false;
    while (levels.Next(&level)) {
        // A level after # makes the filter invalid: lab/#/x fails at x, while lab/# ends before
        // this test.
        if (afterHash) return false;
        if (level.find_first_of("+#") == std::string_view::npos) continue;
        if (level.size() != 1) return false;
        afterHash = level == "#";
    }
    return true;
}

bool TopicMatches(std::string_view filter, std::string_view topic) {
    if (!topic.empty() && topic.front() == '$' && !filter.empty() &&
        (filter.front() == '+' || filter.front() == '#')) {
        return false;
    }
    // Both texts are walked in step. The filter is taken to be valid: a # ends the walk wherever
    // it stands.
    Levels wanted(filter);
    Levels given(topic);
    std::string_view want;
    std::string_view have;
    while (wanted.Next(&want)) {
        // "a/#" also matches "a" itself.
        if (want == "#") return true;
        if (!given.Next(&have)) return false;
        if (want != "+" && want != have) return false;
    }
    // The filter is used up, so the topic must be too: lab/+ takes lab/m1 but not lab/m1/info.
    return !given.Next(&have);
}

bool PublishableTopic(std::string_view topic) {
    if (topic.empty() || topic.size() > 65'535) return false;
    // The length 3 is given because a view made from the literal alone would end before the NUL
    // and never look for it.
    if (topic.find_first_of(std::string_view("+#\0", 3)) != std::string_view::npos) return false;
    return mosquitto_validate_utf8(topic.data(), static_cast<int>(topic.size())) ==
           MOSQ_ERR_SUCCESS;
}

}  // namespace ohmwise::publish
