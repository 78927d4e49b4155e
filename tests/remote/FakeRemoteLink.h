/*
 * Meters and watches are kept by topic, and an event from the test looks up the watch, copies its
 * handlers under mutex_ and calls them once that lock is free, so a handler may ask the link
 * something. callMutex_ is held for the whole event, which lets Unwatch wait until no handler
 * runs. Where both locks are needed, callMutex_ comes first. The test's call returns only when its
 * event has been played to the end.
 */
#pragma once
// A broker connection without a broker, for the backend of remote meters:
// the test announces meters, sends their frames and switches them online
// and offline. Each of those runs on a thread of its own, one at a time,
// as the link's own thread would; what the console sends is kept.

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "remote/RemoteLink.h"

namespace ohmwise::remote::testing {

class FakeRemoteLink : public RemoteLink {
public:
    explicit FakeRemoteLink(std::string broker = "broker.lan:1883") : broker_(std::move(broker)) {}

    std::vector<AnnouncedMeter> Meters() const override {
        const std::lock_guard lock(mutex_);
        std::vector<AnnouncedMeter> list;
        for (const auto& [topic, meter] : meters_) list.push_back(meter);
        return list;
    }
    std::string BrokerName() const override { return broker_; }

    std::optional<bool> Watch(const std::string& topic, MeterHandlers handlers) override {
        const std::lock_guard lock(mutex_);
        const auto meter = meters_.find(topic);
        // A topic takes one watch at a time: an unknown meter and a second watch both get nullopt,
        // and the first watch stays as it was.
        if (meter == meters_.end() || watches_.contains(topic)) return std::nullopt;
        watches_.emplace(topic, std::move(handlers));
        // Read under the same lock that stored the watch, so a change of availability is either in
        // this result or reaches the new handlers, and none falls between the two.
        return meter->second.online;
    }
    // Must not be called from a handler: the event around it holds callMutex_, so the call would
    // wait for itself. Once this returns, the removed handlers are not called again.
    void Unwatch(const std::string& topic) override {
        // Waits for a handler that runs now, as the real link does.
        const std::lock_guard calls(callMutex_);
        const std::lock_guard lock(mutex_);
        watches_.erase(topic);
    }
    bool SendCommand(const std::string& topic, std::span<const uint8_t> frame) override {
        const std::lock_guard lock(mutex_);
        // A refused frame is not kept, so Commands() lists only what was accepted.
        if (refuseCommands_) return false;
        commands_.emplace_back(topic, std::vector<uint8_t>(frame.begin(), frame.end()));
        return true;
    }

    // --- the test's side ------------------------------------------------------
    void Announce(const AnnouncedMeter& meter) {
        OnLinkThread([&] {
            {
                const std::lock_guard lock(mutex_);
                meters_[meter.topic] = meter;
            }
            // Called with mutex_ released, because a listener may ask for Meters(), which takes
            // that lock.
            MetersChanged();
        });
    }
    void SetOnline(const std::string& topic, bool online) {
        OnLinkThread([&] {
            MeterHandlers handlers;
            {
                const std::lock_guard lock(mutex_);
                // The meter must have been announced: at() throws for an unknown topic, and an
                // exception leaving the link thread ends the program.
                meters_.at(topic).online = online;
                if (const auto watch = watches_.find(topic); watch != watches_.end())
                    handlers = watch->second;
            }
            if (handlers.availability) handlers.availability(online);
            MetersChanged();
        });
    }
    void SendFrames(const std::string& topic, std::span<const uint8_t> payload) {
        OnLinkThread([&] {
            MeterHandlers handlers;
            {
                const std::lock_guard lock(mutex_);
                if (const auto watch = watches_.find(topic); watch != watches_.end())
                    handlers = watch->second;
            }
            // The payload is passed on without a copy; it stays valid because the caller is still
            // waiting in SendFrames.
            if (handlers.frames) handlers.frames(payload);
        });
    }
    void RefuseCommands(bool refuse) {
        const std::lock_guard lock(mutex_);
        refuseCommands_ = refuse;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Commands() const {
        const std::lock_guard lock(mutex_);
        return commands_;
    }
    bool Watched(const std::string& topic) const {
        const std::lock_guard lock(mutex_);
        return watches_.contains(topic);
    }

private:
    template <typename Call>
    void OnLinkThread(Call call) {
        // Capturing by reference is enough here, since the join below keeps the caller's variables
        // alive until the thread is done.
        std::thread thread([&] {
            const std::lock_guard calls(callMutex_);
            call();
        });
        thread.join();
    }

    const std::string broker_;
    // Guards the maps, the kept commands and the refusal flag; mutable so that the const getters
    // can lock it.
    mutable std::mutex mutex_;
    std::mutex callMutex_;
    std::map<std::string, AnnouncedMeter> meters_;
    std::map<std::string, MeterHandlers> watches_;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> commands_;
    bool refuseCommands_ = false;
};

}  // namespace ohmwise::remote::testing
