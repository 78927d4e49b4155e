/*
 * Prepares a libmosquitto client step by step: login and TLS go onto a new handle before the
 * asynchronous connect starts. Failures come back as text in `why`. The handle stays the caller's
 * to destroy, also after a failed connect.
 */
#include "publish/MqttClient.h"

#include <mosquitto.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ohmwise::publish {

void InitMosquittoOnce() {
    // A static local is initialised once even when several threads arrive together; the others
    // wait for it.
    static const int done = [] { return mosquitto_lib_init(); }();
    (void)done;
}

std::string ProcessClientId(std::string_view role) {
    // Zeroed, and filled to at most 63 bytes, so a cut-off host name still ends in a null.
    char host[64] = {};
    ::gethostname(host, sizeof host - 1);
    std::string id = "ohmwise-";
    if (!role.empty()) {
        id += role;
        id += '-';
    }
    return id + std::string(host) + "-" + std::to_string(::getpid());
}

std::string NoAnswerWithin(std::chrono::seconds patience) {
    return "no answer from the broker within " + std::to_string(patience.count()) + " s";
}

std::string MosquittoErrorText(int rc, int error) {
    if (rc == MOSQ_ERR_CONN_LOST) return "connection lost";
    if (rc == MOSQ_ERR_KEEPALIVE) return NoAnswerWithin(std::chrono::seconds(kKeepAliveSeconds));
    // With errno 0, strerror would describe a success, so a fixed text stands in.
    if (rc == MOSQ_ERR_ERRNO) return error != 0 ? std::strerror(error) : "no connection";
    return mosquitto_strerror(rc);
}

struct mosquitto* NewMqttClient(const std::string& id, void* owner, const MqttTarget& target,
                                const std::string& user, const std::optional<std::string>& password,
                                std::string* why) {
    // True asks for a clean session: the broker keeps no subscriptions or queued messages after a
    // disconnect.
    struct mosquitto* client = mosquitto_new(id.c_str(), true, owner);
    if (client == nullptr) {
        *why = "cannot make a client";
        return nullptr;
    }
    mosquitto_threaded_set(client, true);
    if (!user.empty()) {
        mosquitto_username_pw_set(client, user.c_str(), password ? password->c_str() : nullptr);
    }
    if (target.tls) {
        mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        mosquitto_tls_set(client, nullptr, kSystemCaFolder, nullptr, nullptr, nullptr);
    }
    return client;
}

bool ConnectMqttClient(struct mosquitto* client, const MqttTarget& target, std::string* why) {
    const int rc =
        mosquitto_connect_async(client, target.host.c_str(), target.port, kKeepAliveSeconds);
    if (rc == MOSQ_ERR_SUCCESS) return true;
    *why = MosquittoErrorText(rc, errno);
    return false;
}

}  // namespace ohmwise::publish
