#pragma once
// What the publisher and the remote view set up alike on a libmosquitto
// client: the library, a client id of this process, a fresh client with its
// login and TLS for one connection attempt, and a person's text for an error.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "publish/MqttTarget.h"

struct mosquitto;

namespace ohmwise::publish {

// Both sides send a keep-alive this often; a broker silent for one and a
// half times as long counts as away.
inline constexpr int kKeepAliveSeconds = 30;
// Where Debian keeps the system's CA certificates.
inline constexpr const char* kSystemCaFolder = "/etc/ssl/certs";

// mosquitto_lib_init, once per process; every client needs it first.
void InitMosquittoOnce();

// "ohmwise-HOST-PID", or with a role "ohmwise-ROLE-HOST-PID": two clients
// of one process must not share an id, or the broker keeps throwing the
// older one off.
std::string ProcessClientId(std::string_view role = {});

// "no answer from the broker within N s".
std::string NoAnswerWithin(std::chrono::seconds patience);

// A person's text for a libmosquitto result code; `error` is errno as the
// failing call left it (for MOSQ_ERR_ERRNO).
std::string MosquittoErrorText(int rc, int error);

// A new client for one connection attempt, `owner` its callbacks' user
// data: threaded use (calls from other threads wake its loop), the user and
// password when there is a user, TLS checked against the system's CA store
// for an mqtts:// target. Null with the reason in `why`.
struct mosquitto* NewMqttClient(const std::string& id, void* owner, const MqttTarget& target,
                                const std::string& user, const std::optional<std::string>& password,
                                std::string* why);

// Starts connecting without waiting for the TCP connection, so that a host
// that does not answer never holds up a stop: the client's loop sees the
// connection come or fail. False with the reason in `why`.
bool ConnectMqttClient(struct mosquitto* client, const MqttTarget& target, std::string* why);

}  // namespace ohmwise::publish
