/*
 * Adapts publish::RemoteMeters to RemoteLink. Meter lists are copied into AnnouncedMeter values,
 * watches pass through with their handlers, and change notices return through the base's
 * MetersChanged to its listeners.
 */
#include "remote/MqttRemoteLink.h"

#include "publish/MeterInfo.h"

namespace ohmwise::remote {

MqttRemoteLink::MqttRemoteLink(publish::RemoteOptions options) {
    // Replaces a callback the caller may have set, and must be in place before the options are
    // moved into RemoteMeters.
    options.metersChanged = [this] { MetersChanged(); };
    meters_ = std::make_unique<publish::RemoteMeters>(std::move(options));
}

MqttRemoteLink::~MqttRemoteLink() {
    // Before the listeners go with the base.
    meters_.reset();
}

std::vector<AnnouncedMeter> MqttRemoteLink::Meters() const {
    std::vector<AnnouncedMeter> list;
    for (const publish::RemoteMeter& meter : meters_->Meters()) {
        list.push_back({.topic = meter.topic,
                        .cable = std::string(publish::CableKindName(meter.info.cable)),
                        .serial = meter.info.serial,
                        .program = meter.info.program,
                        .version = meter.info.version,
                        .commands = meter.info.commands,
                        .online = meter.online});
    }
    return list;
}

std::optional<bool> MqttRemoteLink::Watch(const std::string& topic, MeterHandlers handlers) {
    // The handlers are moved on, so this object keeps no copy and the watch's lifetime is up to
    // meters_.
    return meters_->Watch(topic, {.frames = std::move(handlers.frames),
                                  .availability = std::move(handlers.availability)});
}

}  // namespace ohmwise::remote
