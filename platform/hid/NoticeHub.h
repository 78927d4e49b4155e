#pragma once
// Arrival and removal notices: a bus posts them, a thread of the hub calls
// the listeners, one notice at a time and in posting order.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hid/HidTypes.h"

namespace ohmwise::platform::hid {

using DeviceListener = std::function<void(DeviceEvent, const DeviceInfo&)>;

// Keeps a listener registered while it lives. Ending it (destruction or
// Reset) from any thread other than the notice thread waits until a call
// into that listener in progress has returned, so whatever the listener
// captured may be destroyed right after. Ending it from inside the listener
// is allowed too.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::move(other.cancel_)) {
        other.cancel_ = nullptr;
    }
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset();
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

class NoticeHub {
public:
    NoticeHub();
    ~NoticeHub();
    NoticeHub(const NoticeHub&) = delete;
    NoticeHub& operator=(const NoticeHub&) = delete;

    Subscription Subscribe(DeviceListener listener);

    // Queues a notice for every listener that subscribed before the call and
    // is still there at delivery time. Never blocks on a listener.
    void Post(DeviceEvent event, DeviceInfo info);

    // Waits until every notice posted before the call has been delivered.
    // Must not be called from a listener.
    void Drain();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ohmwise::platform::hid
