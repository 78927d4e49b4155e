#pragma once
// How a program is told to publish: an address, a user and where the
// password comes from. The password is never given on a command line, in the
// address or in the settings file itself: it is read from a file (its first
// line; a regular file of at most 4 KiB) or from the environment variable
// OHMWISE_MQTT_PASSWORD.
//
// The console keeps these in section "MQTT" of "sys.ini":
//   Url=mqtt://HOST[:PORT]/TOPIC   empty or missing: no publishing (the default)
//   User=NAME
//   PasswordFile=PATH

#include <optional>
#include <string>

#include "publish/MqttPublisher.h"

namespace ohmwise::publish {

inline constexpr const char* kPasswordVariable = "OHMWISE_MQTT_PASSWORD";

struct PublishSettings {
    std::string url;
    std::string user;
    std::string passwordFile;
};

// Section "MQTT" of the settings file; all empty when it has none.
PublishSettings ReadPublishSettings(const std::string& iniFileName);

// The publisher's options for these settings; null with a one-line reason
// for an address that is none or a password file that cannot be read. A
// password file others can read is used; the options' `warning` says so.
std::optional<MqttOptions> MqttOptionsFor(const PublishSettings& settings, std::string* error);

// The user and password of these settings, whatever their address is for,
// with the warning about the password file; null with a one-line reason as
// for MqttOptionsFor.
struct MqttLogin {
    std::string user;
    std::optional<std::string> password;
    std::string warning;
};
std::optional<MqttLogin> MqttLoginFor(const PublishSettings& settings, std::string* error);

}  // namespace ohmwise::publish
