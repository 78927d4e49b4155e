#pragma once
// The meters other machines publish (publish/MqttPublisher.h), seen from
// the console: one connection to a broker, subscribed to a filter from the
// settings ("mqtt://broker/lab/#": host, port and TLS as ParseMqttFilter
// reads them, the topic part is the filter). It lists the meters announced
// under the filter, hands the frames and availability of the meters an
// owner watches, and sends command frames to a meter. What counts as a
// meter and as online, and what is passed over, is publish/RemoteMeterTable.h.
//
// The connection comes and goes: each attempt uses a fresh client with a
// clean session, retried with a backoff from firstRetry doubling to
// longestRetry. A lost connection makes every watched meter offline and
// empties the list; after the reconnection the broker's retained info and
// status bring them back (a meter that was unplugged while the broker was
// away is then offline). Frames published while the connection was down
// are not delivered later.
//
// Threads: every public call may be made from any thread and never waits
// on the network. All callbacks (the MeterWatch handlers, metersChanged,
// say) run on the client's own thread, one at a time, in arrival order.
// They may call any public function here, Unwatch included, but must not
// destroy the RemoteMeters. Unwatch called from another thread returns
// once no handler of that watch runs and none will run again: a handler
// must therefore not wait for a thread that may be calling Unwatch. A
// transport backend can block its read thread on a queue that its frames
// handler fills (the handler only pushes and returns), and Unwatch before
// it destroys that queue.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "publish/MqttTarget.h"
#include "publish/PublishSettings.h"
#include "publish/RemoteMeterTable.h"

struct mosquitto;
struct mosquitto_message;

namespace ohmwise::publish {

struct RemoteOptions {
    // Host, port and TLS of the broker; its topic is the filter.
    MqttTarget broker;
    std::string user;                     // empty: no user name
    std::optional<std::string> password;  // only with a user
    std::string clientId;                 // empty: one of this process
    std::chrono::milliseconds firstRetry{500};
    std::chrono::milliseconds longestRetry{30'000};
    // How long a broker may take to accept the connection before it counts
    // as away.
    std::chrono::milliseconds answerPatience{10'000};
    // One line for the person: the broker away or back. Unset: standard error.
    std::function<void(const std::string& line)> say;
    // Said once as the view starts (a password file others can read).
    std::string warning;
    // The list of meters changed (Meters() has the new one).
    std::function<void()> metersChanged;
};

// The options for these settings, whose url is a filter address
// (ParseMqttFilter); the user and password as MqttOptionsFor reads them.
// Null with a one-line reason.
std::optional<RemoteOptions> RemoteOptionsFor(const PublishSettings& settings, std::string* error);

// What an owner hears of the one meter it watches.
struct MeterWatch {
    // A frames payload as it arrived: one or more link frames, as bytes the
    // network sent (at most RemoteMeterTable::kFramesLimit); only valid
    // during the call.
    std::function<void(std::span<const uint8_t> frames)> frames;
    // The meter went offline (an unplug, or the broker away) or came back.
    std::function<void(bool online)> availability;
};

class RemoteMeters {
public:
    // A command frame larger than this is sent to no meter.
    static constexpr size_t kCommandLimit = 4096;

    // Starts connecting at once. `options.broker.topic` is a valid filter.
    explicit RemoteMeters(RemoteOptions options);
    // Disconnects; no callback runs after it returns.
    ~RemoteMeters();
    RemoteMeters(const RemoteMeters&) = delete;
    RemoteMeters& operator=(const RemoteMeters&) = delete;

    // The meters announced under the filter, by topic; empty while the
    // broker is away.
    std::vector<RemoteMeter> Meters() const;
    // HOST:PORT, for the status bar.
    std::string BrokerName() const { return options_.broker.Address(); }
    bool Connected() const;

    // Watches the meter of `topic` (a RemoteMeter's topic): its frames and
    // availability changes reach `watch` from now on. Returns whether it is
    // online now (the first availability call is the first change); null
    // for a topic outside the filter or one watched already.
    std::optional<bool> Watch(const std::string& topic, MeterWatch watch);
    void Unwatch(const std::string& topic);

    // Sends one command frame to the meter of `topic` on TOPIC/commands
    // (QoS 1). Commands are not kept for later: false (nothing sent) while
    // the broker is away, for an empty frame or one over kCommandLimit, and
    // for a topic no broker takes.
    bool SendCommand(const std::string& topic, std::span<const uint8_t> frame);

private:
    struct Watcher {
        MeterWatch watch;
        bool active = true;  // under callbackMutex_
    };
    struct Delivery {
        RemoteEvent event;
        std::shared_ptr<Watcher> watcher;  // null: metersChanged
    };

    void Run();
    bool Connect(std::string* why);
    void Disconnected(const std::string& why);
    void SleepRetry(std::chrono::milliseconds delay);
    void Say(const std::string& line) const;
    void Subscribe(const std::string& topic);
    // Under mutex_: the events with the handlers they go to.
    std::vector<Delivery> Route(std::vector<RemoteEvent> events);
    // Under callbackMutex_, not mutex_.
    void Deliver(const std::vector<Delivery>& deliveries);

    static void OnConnect(struct mosquitto*, void* self, int rc);
    static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message);

    const RemoteOptions options_;
    // Held while handlers run, so that Unwatch can wait for them; recursive
    // for a handler that calls Watch or Unwatch itself.
    std::recursive_mutex callbackMutex_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    struct mosquitto* client_ = nullptr;  // under mutex_
    bool connected_ = false;
    bool stopping_ = false;
    bool toldAway_ = false;
    RemoteMeterTable table_;
    std::map<std::string, std::shared_ptr<Watcher>> watchers_;
    std::thread thread_;
};

}  // namespace ohmwise::publish
