#include "publish/PublishSettings.h"

#include <cstdlib>
#include <fstream>

#include "platform/ini/IniFile.h"

namespace ohmwise::publish {

namespace {

constexpr const char* kSection = "MQTT";

std::optional<std::string> PasswordFrom(const std::string& file, std::string* error) {
    if (!file.empty()) {
        std::ifstream in(file);
        std::string line;
        if (!in || !std::getline(in, line)) {
            if (error) *error = "cannot read the MQTT password file " + file;
            return std::nullopt;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    if (const char* value = std::getenv(kPasswordVariable)) return std::string(value);
    return std::nullopt;
}

}  // namespace

PublishSettings ReadPublishSettings(const std::string& iniFileName) {
    const platform::ini::IniFile ini(iniFileName);
    return {ini.ReadString(kSection, "Url"), ini.ReadString(kSection, "User"),
            ini.ReadString(kSection, "PasswordFile")};
}

std::optional<MqttOptions> MqttOptionsFor(const PublishSettings& settings, std::string* error) {
    const std::optional<MqttTarget> target = ParseMqttTarget(settings.url, error);
    if (!target) return std::nullopt;
    MqttOptions options;
    options.target = *target;
    options.user = settings.user;
    if (options.user.empty()) {
        // The environment's password goes with a user name only.
        if (!settings.passwordFile.empty()) {
            if (error) *error = "an MQTT password file needs a user name";
            return std::nullopt;
        }
        return options;
    }
    std::string why;
    options.password = PasswordFrom(settings.passwordFile, &why);
    if (!why.empty()) {
        if (error) *error = why;
        return std::nullopt;
    }
    return options;
}

}  // namespace ohmwise::publish
