/*
 * Keeps the info and online state of each remembered topic and turns broker messages into events
 * for the caller. Receive cuts a message's topic into meter and suffix, and the handler for that
 * suffix updates the entry or passes frames on. Watched topics are held apart from the entries, so
 * a watch outlasts Lost and can begin before the meter is heard of. Nothing here locks: calls must
 * not overlap.
 */
#include "publish/RemoteMeterTable.h"

#include "publish/MqttTarget.h"

namespace ohmwise::publish {

namespace {

constexpr std::string_view kInfo = "info";
constexpr std::string_view kStatus = "status";
constexpr std::string_view kFrames = "frames";

RemoteEvent MetersChanged() {
    return {RemoteEvent::Kind::MetersChanged, {}, {}, false};
}

RemoteEvent Availability(const std::string& topic, bool online) {
    return {RemoteEvent::Kind::Availability, topic, {}, online};
}

}  // namespace

RemoteMeterTable::RemoteMeterTable(std::string filter) : filter_(std::move(filter)) {}

std::vector<std::string> RemoteMeterTable::Subscriptions() const {
    // lab/# brings lab/m1/info by itself; lab/+ stops one level short of it, so lab/+/info and
    // lab/+/status are asked for.
    if (filter_.ends_with('#')) return {filter_};
    return {filter_ + "/" + std::string(kInfo), filter_ + "/" + std::string(kStatus)};
}

std::optional<std::string> RemoteMeterTable::FramesSubscription(const std::string& topic) const {
    const std::string frames = topic + "/" + std::string(kFrames);
    for (const std::string& subscription : Subscriptions()) {
        if (TopicMatches(subscription, frames)) return std::nullopt;
    }
    return frames;
}

std::vector<RemoteEvent> RemoteMeterTable::Ignore() {
    ++ignored_;
    return {};
}

std::vector<RemoteEvent> RemoteMeterTable::Receive(std::string_view topic,
                                                   std::string_view payload) {
    if (topic.size() > kTopicLimit || topic.starts_with('$')) return Ignore();
    // The last slash counts, as a meter's topic has levels of its own: lab/m1/info is meter lab/m1
    // with suffix info. A slash at 0 would leave the meter's name empty.
    const size_t slash = topic.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return Ignore();
    const std::string meter(topic.substr(0, slash));
    const std::string_view suffix = topic.substr(slash + 1);
    if (!TopicMatches(filter_, meter)) return Ignore();
    if (suffix == kInfo) return Info(meter, payload);
    if (suffix == kStatus) return Status(meter, payload);
    if (suffix == kFrames) return Frames(meter, payload);
    // The readings of a meter under T/..., its commands, anything else.
    return Ignore();
}

RemoteMeterTable::Entry* RemoteMeterTable::EntryFor(const std::string& topic) {
    const auto it = entries_.find(topic);
    if (it != entries_.end()) return &it->second;
    // Only a new topic can meet the limit; one already held is still updated when the table is
    // full. Callers must handle the null.
    if (entries_.size() >= kMeterLimit) return nullptr;
    return &entries_[topic];
}

// An entry that holds neither info nor "online" says nothing the default
// does not: it goes, so that the limit counts what matters.
void RemoteMeterTable::ForgetIfEmpty(const std::string& topic) {
    const auto it = entries_.find(topic);
    if (it != entries_.end() && !it->second.info && !it->second.online) entries_.erase(it);
}

std::vector<RemoteEvent> RemoteMeterTable::Info(const std::string& topic,
                                                std::string_view payload) {
    std::optional<MeterInfo> info = ParseMeterInfo(payload, nullptr);
    const auto it = entries_.find(topic);
    const std::optional<MeterInfo> before =
        it != entries_.end() ? it->second.info : std::optional<MeterInfo>();
    if (!info && !payload.empty()) ++ignored_;
    // Covers a retained info told again, and a payload without info for a topic that had none.
    // Past this point a null info means that the entry exists, so the iterator below is valid.
    if (info == before) return {};
    if (info) {
        Entry* entry = EntryFor(topic);
        if (entry == nullptr) return Ignore();
        entry->info = std::move(info);
    } else {
        it->second.info.reset();
        ForgetIfEmpty(topic);
    }
    return {MetersChanged()};
}

std::vector<RemoteEvent> RemoteMeterTable::Status(const std::string& topic,
                                                  std::string_view payload) {
    const bool online = payload == "online";
    if (!online && payload != "offline" && !payload.empty()) ++ignored_;
    // A topic without an entry counts as offline, so "offline" for it returns here and at() below
    // cannot throw.
    if (online == Online(topic)) return {};
    bool listed = false;
    if (online) {
        // The status may come before the info: the entry then holds only the online flag, and
        // Meters() leaves it out until the info arrives.
        Entry* entry = EntryFor(topic);
        if (entry == nullptr) return Ignore();
        entry->online = true;
        listed = entry->info.has_value();
    } else {
        // It was online: it has an entry.
        Entry& entry = entries_.at(topic);
        entry.online = false;
        // Read before ForgetIfEmpty, which may erase the entry this reference points to.
        listed = entry.info.has_value();
        ForgetIfEmpty(topic);
    }
    std::vector<RemoteEvent> events;
    if (listed) events.push_back(MetersChanged());
    if (watched_.contains(topic)) events.push_back(Availability(topic, online));
    return events;
}

std::vector<RemoteEvent> RemoteMeterTable::Frames(const std::string& topic,
                                                  std::string_view payload) {
    if (!watched_.contains(topic) || payload.empty() || payload.size() > kFramesLimit) {
        return Ignore();
    }
    return {{RemoteEvent::Kind::Frames, topic, std::string(payload), false}};
}

std::vector<RemoteEvent> RemoteMeterTable::Lost() {
    std::vector<RemoteEvent> events;
    bool listed = false;
    for (const auto& [topic, entry] : entries_) {
        listed = listed || entry.info.has_value();
        if (entry.online && watched_.contains(topic)) events.push_back(Availability(topic, false));
    }
    // Put in front, so that the list change comes before the availability events, as in Status.
    if (listed) events.insert(events.begin(), MetersChanged());
    entries_.clear();
    return events;
}

std::optional<bool> RemoteMeterTable::Watch(const std::string& topic) {
    // TopicMatches reads a + in the topic as plain text, so lab/+ would match the filter lab/+;
    // PublishableTopic is what refuses it.
    if (topic.size() > kTopicLimit || watched_.contains(topic) || !TopicMatches(filter_, topic) ||
        !PublishableTopic(topic)) {
        return std::nullopt;
    }
    watched_.insert(topic);
    // False means watched but offline, also for a topic without an entry; callers must tell it
    // from null.
    return Online(topic);
}

void RemoteMeterTable::Unwatch(const std::string& topic) {
    watched_.erase(topic);
}

std::vector<RemoteMeter> RemoteMeterTable::Meters() const {
    std::vector<RemoteMeter> meters;
    for (const auto& [topic, entry] : entries_) {
        if (entry.info) meters.push_back({topic, *entry.info, entry.online});
    }
    return meters;
}

bool RemoteMeterTable::Online(const std::string& topic) const {
    const auto it = entries_.find(topic);
    return it != entries_.end() && it->second.online;
}

}  // namespace ohmwise::publish
