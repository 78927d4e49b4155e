#pragma once
// Publishes one meter to an MQTT broker from a thread of its own
// (libmosquitto); the topics are those of publish/MqttTarget.h.
//
// Messages (the readings on TOPIC, the cable's frames on TOPIC/frames, any
// other PublishTo) go with QoS 1 through one queue, in the order they were
// handed in: none overtakes another, whatever its topic. The broker may go
// away at any time: messages wait in memory (at most `capacity`, the oldest
// dropped and counted) until it answers again, and every message the broker
// has not acknowledged is sent again, after the ones before it.
//
// Retained messages are state rather than a stream: the status, the meter's
// info and whatever else is announced (Home Assistant's configurations) are
// kept by the publisher and sent again at every connection, so that a
// broker that lost them (restarted without its saved state) has them back.
// They do not wait in the queue: each says what holds now, and may overtake
// messages still waiting.
//
// The status TOPIC/status is retained "online" while connected and the
// cable is there (SetAvailable), "offline" otherwise; the last will sets
// "offline" when the connection is lost without a goodbye.
//
// Each connection attempt uses a fresh client, so what is in flight is the
// publisher's alone: a message whose acknowledgement was lost with the
// connection goes once more, nothing is lost and nothing overtakes it.
//
// Threads: every public call may be made from any thread and never blocks on
// the network (Stop waits, as it says). The callbacks of MqttOptions (`say`,
// `onCommand`) run on the publisher's thread, one at a time, and must not
// call Stop or destroy the publisher.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "publish/MqttTarget.h"

struct mosquitto;
struct mosquitto_message;

namespace ohmwise::publish {

struct MqttOptions {
    MqttTarget target;
    std::string user;                     // empty: no user name
    std::optional<std::string> password;  // only with a user
    std::string clientId;                 // empty: one of this publisher of this process
    // Messages waiting and in flight at most; the oldest waiting goes first.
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
    // Set: the publisher subscribes to TOPIC/commands (QoS 1) at every
    // connection and hands each message's payload (bytes, at most
    // kCommandLimit; larger ones are dropped) to this, on the publisher's
    // thread, in arrival order. The payload comes from the network: check it
    // (control/RemoteCommands.h) before it goes anywhere. Commands sent
    // while the publisher was not connected are not delivered later, and a
    // retained one is none: the broker would hand it in again at every
    // connection, and the meter would do it again each time.
    std::function<void(std::string payload)> onCommand;
    // With onCommand: each message on TOPIC/commands that it is not handed
    // (too large, retained), with the reason, on the publisher's thread.
    std::function<void(const std::string& why)> onCommandDropped;
};

class MqttPublisher {
public:
    // Commands larger than this are no command the meter takes.
    static constexpr size_t kCommandLimit = 4096;
    // Distinct topics that PublishTo and Announce take; more are refused.
    static constexpr size_t kTopicLimit = 64;

    explicit MqttPublisher(MqttOptions options);
    // Stop() with a short patience.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Queues one reading on TOPIC; never blocks on the network.
    void Publish(std::string payload);
    // Queues one message (any bytes) on `topic`, in the same queue and the
    // same order as the readings: the cable's frames go to
    // target.FramesTopic(). False (nothing queued) once stopped, and for a
    // topic no broker takes (empty, with + or #, not UTF-8) or beyond
    // kTopicLimit topics.
    bool PublishTo(const std::string& topic, std::string payload);
    // A retained message on `topic` that the publisher keeps and sends
    // again at every connection; sent at once while connected. A later
    // Announce of the topic replaces it. An empty payload clears the
    // broker's retained message of the topic (also one left by an earlier
    // run) and is forgotten once the broker has it. False as for PublishTo.
    bool Announce(const std::string& topic, std::string payload);
    // Whether the cable is there: the status says "online" only while it is
    // and the publisher is connected. Published at once while connected,
    // and at every connection. Available until told otherwise.
    void SetAvailable(bool available);

    // Waits up to `patience` while connected for every message to be
    // acknowledged, then sets the status "offline" (unless it is already:
    // a retained message said twice is a change to a subscriber) and
    // disconnects; says how many were left undelivered. Once.
    void Stop(std::chrono::milliseconds patience);

    // Messages not acknowledged yet (waiting and in flight).
    size_t Pending() const;
    uint64_t Dropped() const;
    bool Connected() const;

private:
    struct Outgoing {
        uint16_t topic;  // index into topics_
        std::string payload;
    };
    struct InFlight {
        int mid;
        Outgoing message;
    };
    struct Retained {
        std::string payload;
        int mid = -1;  // of the current connection's copy; -1: not sent on it
    };

    void Run();
    bool Connect(std::string* why);
    void Welcome();
    void Disconnected(const std::string& why);
    void SendWaiting();
    void SendStatus(bool online);
    void SendRetained(const std::string& topic, Retained& retained);
    std::optional<uint16_t> TopicIndex(const std::string& topic);
    bool Queue(uint16_t topic, std::string payload);
    void Say(const std::string& line) const;
    void SleepRetry(std::chrono::milliseconds delay);

    static void OnConnect(struct mosquitto*, void* self, int rc);
    static void OnPublish(struct mosquitto*, void* self, int mid);
    static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message);

    const MqttOptions options_;
    const std::string commandsTopic_;
    const std::string clientId_;  // when the options give none
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    struct mosquitto* client_ = nullptr;  // the current connection's; under mutex_
    bool accepted_ = false;               // CONNACK accepted, not yet taken up
    bool connected_ = false;              // taken up: messages go
    bool stopping_ = false;
    bool stopped_ = false;
    bool toldAway_ = false;  // the person knows the broker is away
    bool available_ = true;
    int statusMid_ = -1;
    bool statusAcked_ = false;
    std::optional<bool> statusSent_;   // the current connection's last status: online?
    std::vector<std::string> topics_;  // [0] is the readings' topic
    std::map<std::string, Retained> retained_;
    std::deque<InFlight> inFlight_;
    std::deque<Outgoing> waiting_;
    uint64_t dropped_ = 0;
    uint64_t droppedUntold_ = 0;
    std::thread thread_;
};

}  // namespace ohmwise::publish
