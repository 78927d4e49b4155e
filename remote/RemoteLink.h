#pragma once
// What the backend of remote meters needs of a connection to a broker: the
// meters announced under the console's subscription, one meter's frames and
// availability, commands to a meter and the broker's name. The console's
// link is publish::RemoteMeters (remote/MqttRemoteLink.h); tests put a fake
// in.
//
// Threads: every call may come from any thread. The watch handlers and the
// listeners of MetersChanged run on the link's own thread, one at a time;
// a handler only hands on and returns. Once Unwatch returns no handler of
// that watch runs any more, and once StopListening returns that listener is
// not called any more.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ohmwise::remote {

// One meter announced in its retained info.
struct AnnouncedMeter {
    std::string topic{};  // exact
    std::string cable{};  // "CP2110" or "Brisk"
    std::string serial{};
    std::string program{};
    std::string version{};
    bool commands = false;  // the publisher takes command frames
    bool online = false;

    bool operator==(const AnnouncedMeter&) const = default;
};

struct MeterHandlers {
    // A frames payload as it came from the network, valid during the call.
    std::function<void(std::span<const uint8_t> frames)> frames;
    // The meter went offline (unplugged, its publisher or the broker away)
    // or came back.
    std::function<void(bool online)> availability;
};

class RemoteLink {
public:
    virtual ~RemoteLink() = default;

    // The meters announced now; empty while the broker is away.
    virtual std::vector<AnnouncedMeter> Meters() const = 0;
    // HOST:PORT.
    virtual std::string BrokerName() const = 0;
    // Hands the meter's frames and availability changes to `handlers` from
    // now on. Whether it is online now; null for a topic that cannot be
    // watched (not under the subscription, watched already).
    virtual std::optional<bool> Watch(const std::string& topic, MeterHandlers handlers) = 0;
    virtual void Unwatch(const std::string& topic) = 0;
    // One command frame to the meter (its TOPIC/commands); false when it
    // cannot go now (the broker away, a frame too large).
    virtual bool SendCommand(const std::string& topic, std::span<const uint8_t> frame) = 0;

    // `listener` runs after each change of the list (a meter announced,
    // gone, online or offline). It must be quick and must not call
    // StopListening. The number is for StopListening.
    uint64_t ListenToMeters(std::function<void()> listener);
    void StopListening(uint64_t id);

protected:
    // Implementations call this after the list changed, from any thread.
    void MetersChanged();

private:
    std::mutex listenersMutex_;
    std::map<uint64_t, std::function<void()>> listeners_;
    uint64_t nextListener_ = 1;
};

}  // namespace ohmwise::remote
