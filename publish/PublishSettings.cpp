#include "publish/PublishSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ini/IniFile.h"

namespace ohmwise::publish {

namespace {

constexpr const char* kSection = "MQTT";

// A password file is a few bytes: more is no password file.
constexpr size_t kPasswordFileLimit = 4096;
constexpr const char* kTooLarge = "it is larger than 4 KiB";

std::optional<std::string> Refuse(const std::string& file, const std::string& why,
                                  std::string* error) {
    if (error) *error = "cannot read the MQTT password file " + file + ": " + why;
    return std::nullopt;
}

// The bytes of a regular file of at most kPasswordFileLimit; else why not.
std::string ReadSmallRegularFile(int fd, struct stat& status, std::string& bytes) {
    if (::fstat(fd, &status) != 0) return std::strerror(errno);
    if (!S_ISREG(status.st_mode)) return "it is no regular file";
    if (status.st_size > static_cast<off_t>(kPasswordFileLimit)) return kTooLarge;
    // A byte more than allowed: a file that grew since it was measured.
    bytes.resize(kPasswordFileLimit + 1);
    const ssize_t size = ::read(fd, bytes.data(), bytes.size());
    if (size < 0) return std::strerror(errno);
    bytes.resize(static_cast<size_t>(size));
    if (bytes.size() > kPasswordFileLimit) return kTooLarge;
    if (bytes.empty()) return "it is empty";
    return {};
}

// As ssh says of a key: used, but the person should know.
std::string ReadableByOthers(const std::string& file, mode_t mode) {
    if ((mode & (S_IRGRP | S_IROTH)) == 0) return {};
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
    return "the MQTT password file " + file + " can be read by others than its owner (mode " +
           octal + "); it is used, but only its owner should read it (chmod 600)";
}

// Its first line. O_NONBLOCK: a FIFO opens at once and is refused with the
// other kinds, where a blocking open would wait for a writer for good.
std::optional<std::string> PasswordFromFile(const std::string& file, std::string* error,
                                            std::string* warning) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return Refuse(file, std::strerror(errno), error);
    struct stat status {};
    std::string bytes;
    const std::string why = ReadSmallRegularFile(fd, status, bytes);
    ::close(fd);
    if (!why.empty()) return Refuse(file, why, error);
    std::string line = bytes.substr(0, bytes.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    *warning = ReadableByOthers(file, status.st_mode);
    return line;
}

std::optional<std::string> PasswordFrom(const std::string& file, std::string* error,
                                        std::string* warning) {
    if (!file.empty()) return PasswordFromFile(file, error, warning);
    if (const char* value = std::getenv(kPasswordVariable)) return std::string(value);
    return std::nullopt;
}

}  // namespace

PublishSettings ReadPublishSettings(const std::string& iniFileName) {
    const platform::ini::IniFile ini(iniFileName);
    return {ini.ReadString(kSection, "Url"), ini.ReadString(kSection, "User"),
            ini.ReadString(kSection, "PasswordFile")};
}

std::optional<MqttLogin> MqttLoginFor(const PublishSettings& settings, std::string* error) {
    MqttLogin login;
    login.user = settings.user;
    if (login.user.empty()) {
        // The environment's password goes with a user name only.
        if (!settings.passwordFile.empty()) {
            if (error) *error = "an MQTT password file needs a user name";
            return std::nullopt;
        }
        return login;
    }
    std::string why;
    login.password = PasswordFrom(settings.passwordFile, &why, &login.warning);
    if (!why.empty()) {
        if (error) *error = why;
        return std::nullopt;
    }
    return login;
}

std::optional<MqttOptions> MqttOptionsFor(const PublishSettings& settings, std::string* error) {
    const std::optional<MqttTarget> target = ParseMqttTarget(settings.url, error);
    if (!target) return std::nullopt;
    std::optional<MqttLogin> login = MqttLoginFor(settings, error);
    if (!login) return std::nullopt;
    MqttOptions options;
    options.target = *target;
    options.user = std::move(login->user);
    options.password = std::move(login->password);
    options.warning = std::move(login->warning);
    return options;
}

}  // namespace ohmwise::publish
