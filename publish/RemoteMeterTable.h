#pragma once
// What a console knows about the meters other machines publish under a
// subscription filter, from the messages the broker hands it; no connection
// of its own (publish/RemoteMeters.h owns one), so that tests and the fuzz
// target drive it with messages alone.
//
// A meter is a topic T (matching the filter) whose T/info holds a meter's
// info (publish/MeterInfo.h); it is online while T/status holds "online".
// No status yet, an empty one or any other text is offline; frames do not
// make a meter online: a publisher always says its status before it sends
// a frame on a connection, so frames without it are left over from one the
// broker has not yet found gone. While the broker is away nothing is known:
// Lost() forgets every meter, and the retained messages tell it all again
// after the reconnection.
//
// Everything here arrives from the network: topics longer than kTopicLimit
// bytes, topics starting with "$", topics that do not match the filter and
// suffixes other than info, status and frames are passed over; an info
// that does not parse removes the meter (it is no meter now); at most
// kMeterLimit topics are remembered; a frames payload is bytes to hand on,
// at most kFramesLimit, never read here. Nothing received names a file or a
// command.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "publish/MeterInfo.h"

namespace ohmwise::publish {

struct RemoteMeter {
    std::string topic;  // T: its readings' topic
    MeterInfo info;
    bool online = false;

    bool operator==(const RemoteMeter&) const = default;
};

struct RemoteEvent {
    enum class Kind {
        MetersChanged,  // the list (or a listed meter's availability) changed
        Frames,         // frames of a watched meter: `frames`
        Availability,   // a watched meter went `online` or offline
    };
    Kind kind = Kind::MetersChanged;
    std::string topic;  // the meter's, for Frames and Availability
    std::string frames;
    bool online = false;

    bool operator==(const RemoteEvent&) const = default;
};

class RemoteMeterTable {
public:
    static constexpr size_t kTopicLimit = 512;
    static constexpr size_t kMeterLimit = 256;
    static constexpr size_t kFramesLimit = 64 * 1024;

    // `filter` is a valid subscription filter (ValidFilter).
    explicit RemoteMeterTable(std::string filter);

    const std::string& Filter() const { return filter_; }
    // The subscriptions that bring the info and status of every meter under
    // the filter: the filter itself when it ends in "#", else the filter's
    // info and status topics.
    std::vector<std::string> Subscriptions() const;
    // The subscription a watched meter's frames need beyond those; null
    // when they bring its frames already.
    std::optional<std::string> FramesSubscription(const std::string& topic) const;

    // One message as the broker delivered it; the events it makes, in order.
    std::vector<RemoteEvent> Receive(std::string_view topic, std::string_view payload);
    // The broker connection is gone: every watched meter that was online
    // goes offline, and the list is empty until the broker tells it again.
    std::vector<RemoteEvent> Lost();

    // Frames and availability changes of `topic` become events from now on.
    // Its availability now; null for a topic no meter under the filter can
    // have (or one watched already).
    std::optional<bool> Watch(const std::string& topic);
    void Unwatch(const std::string& topic);
    bool Watched(const std::string& topic) const { return watched_.contains(topic); }

    // The meters, by topic.
    std::vector<RemoteMeter> Meters() const;
    bool Online(const std::string& topic) const;
    // Messages passed over so far.
    uint64_t Ignored() const { return ignored_; }

private:
    struct Entry {
        std::optional<MeterInfo> info;
        bool online = false;
    };

    std::vector<RemoteEvent> Info(const std::string& topic, std::string_view payload);
    std::vector<RemoteEvent> Status(const std::string& topic, std::string_view payload);
    std::vector<RemoteEvent> Frames(const std::string& topic, std::string_view payload);
    Entry* EntryFor(const std::string& topic);
    void ForgetIfEmpty(const std::string& topic);
    std::vector<RemoteEvent> Ignore();

    std::string filter_;
    std::map<std::string, Entry> entries_;
    std::set<std::string> watched_;
    uint64_t ignored_ = 0;
};

}  // namespace ohmwise::publish
