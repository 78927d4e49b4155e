/*
 * Reads the publishing settings and swaps in the Remote address, keeping the other fields.
 */
#include "remote/RemoteSettings.h"

#include "platform/ini/IniFile.h"

namespace ohmwise::remote {

namespace {

constexpr const char* kSection = "MQTT";
constexpr const char* kRemoteKey = "Remote";

}  // namespace

publish::PublishSettings ReadRemoteSettings(const std::string& iniFileName) {
    publish::PublishSettings settings = publish::ReadPublishSettings(iniFileName);
    // Replaced unconditionally, so the publishing address is never used as the subscription.
    settings.url = platform::ini::IniFile(iniFileName).ReadString(kSection, kRemoteKey);
    return settings;
}

}  // namespace ohmwise::remote
