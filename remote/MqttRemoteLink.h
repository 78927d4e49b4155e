#pragma once
// The console's broker connection for remote meters: publish::RemoteMeters
// under the subscription the settings name (remote/RemoteSettings.h), as
// the RemoteLink the backend reads.

#include <memory>

#include "publish/RemoteMeters.h"
#include "remote/RemoteLink.h"

namespace ohmwise::remote {

class MqttRemoteLink : public RemoteLink {
public:
    // Connects at once; `options.metersChanged` is this link's own.
    explicit MqttRemoteLink(publish::RemoteOptions options);
    // Disconnects; no handler or listener runs after it.
    ~MqttRemoteLink() override;

    std::vector<AnnouncedMeter> Meters() const override;
    std::string BrokerName() const override { return meters_->BrokerName(); }
    std::optional<bool> Watch(const std::string& topic, MeterHandlers handlers) override;
    void Unwatch(const std::string& topic) override { meters_->Unwatch(topic); }
    bool SendCommand(const std::string& topic, std::span<const uint8_t> frame) override {
        return meters_->SendCommand(topic, frame);
    }

private:
    std::unique_ptr<publish::RemoteMeters> meters_;
};

}  // namespace ohmwise::remote
