#pragma once
// Publishes readings (JSON texts) to an MQTT broker with QoS 1, in order,
// from a thread of its own (libmosquitto). The broker may go away at any
// time: readings wait in memory (at most `capacity`, the oldest dropped and
// counted) until it answers again, and every reading the broker has not
// acknowledged is sent again, after the ones before it. The status topic
// holds a retained "online" while connected and "offline" otherwise (the
// last will covers a lost connection).
//
// Each connection attempt uses a fresh client, so what is in flight is the
// publisher's alone: a reading whose acknowledgement was lost with the
// connection goes once more, nothing is lost and nothing overtakes it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "publish/MqttTarget.h"

struct mosquitto;

namespace ohmwise::publish {

struct MqttOptions {
    MqttTarget target;
    std::string user;                     // empty: no user name
    std::optional<std::string> password;  // only with a user
    std::string clientId;                 // empty: one of this process
    size_t capacity = 100'000;
    std::chrono::milliseconds firstRetry{500};
    std::chrono::milliseconds longestRetry{30'000};
    // One line for the person (without the program's name): a broker that
    // went away or came back, readings dropped. Called on the publisher's
    // thread; unset: standard error.
    std::function<void(const std::string& line)> say;
    // Said once as the publisher starts (a password file others can read),
    // so that each program says it in its own way.
    std::string warning;
    // How long a broker may take to accept the connection before it counts
    // as away: one that takes the TCP connection and says nothing is away.
    std::chrono::milliseconds answerPatience{10'000};
};

// "ohmwise-HOST-PID": the client id of this process, unless the options
// name one; a program with several publishers adds to it, so that the broker
// keeps their connections apart.
std::string ProcessClientId();

class MqttPublisher {
public:
    explicit MqttPublisher(MqttOptions options);
    // Stop() with a short patience.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Queues one reading; never blocks on the network.
    void Publish(std::string payload);
    // Waits up to `patience` while connected for every reading to be
    // acknowledged, then sets the status "offline" and disconnects; says how
    // many readings were left undelivered. Once.
    void Stop(std::chrono::milliseconds patience);

    // Readings not acknowledged yet (waiting and in flight).
    size_t Pending() const;
    uint64_t Dropped() const;
    bool Connected() const;

private:
    struct InFlight {
        int mid;
        std::string payload;
    };

    void Run();
    bool Connect(std::string* why);
    void Welcome();
    void Disconnected(const std::string& why);
    void SendWaiting();
    void Say(const std::string& line) const;
    void SleepRetry(std::chrono::milliseconds delay);

    static void OnConnect(struct mosquitto*, void* self, int rc);
    static void OnPublish(struct mosquitto*, void* self, int mid);

    const MqttOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    struct mosquitto* client_ = nullptr;  // the current connection's; under mutex_
    bool accepted_ = false;               // CONNACK accepted, not yet taken up
    bool connected_ = false;              // taken up: readings go
    bool stopping_ = false;
    bool stopped_ = false;
    bool toldAway_ = false;  // the person knows the broker is away
    int statusMid_ = -1;
    bool statusAcked_ = false;
    std::deque<InFlight> inFlight_;
    std::deque<std::string> waiting_;
    uint64_t dropped_ = 0;
    uint64_t droppedUntold_ = 0;
    std::thread thread_;
};

}  // namespace ohmwise::publish
