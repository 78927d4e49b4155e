#include "platform/hid/NoticeHub.h"

#include <algorithm>

namespace ohmwise::platform::hid {

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        Reset();
        cancel_ = std::move(other.cancel_);
        other.cancel_ = nullptr;
    }
    return *this;
}

void Subscription::Reset() {
    if (cancel_) {
        auto cancel = std::move(cancel_);
        cancel_ = nullptr;
        cancel();
    }
}

struct NoticeHub::State {
    struct Entry {
        uint64_t id;
        std::shared_ptr<DeviceListener> listener;
        uint64_t since;  // notices numbered up to this one were posted before it came
    };
    struct Notice {
        DeviceEvent event;
        DeviceInfo info;
        uint64_t number;
    };

    std::mutex mutex;
    std::condition_variable wake;  // the notice thread: queue or stop
    std::condition_variable idle;  // callers of Remove and Drain
    std::vector<Entry> listeners;
    std::deque<Notice> queue;
    uint64_t nextId = 1;
    uint64_t runningId = 0;  // listener being called, 0 when none
    uint64_t posted = 0;
    uint64_t delivered = 0;
    bool stop = false;
    std::thread thread;

    void Run();
    void Deliver(const Notice& notice, std::unique_lock<std::mutex>& lock);
    void Remove(uint64_t id);
};

void NoticeHub::State::Run() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stop || !queue.empty(); });
        if (stop) return;
        Notice notice = std::move(queue.front());
        queue.pop_front();
        Deliver(notice, lock);
        ++delivered;
        idle.notify_all();
    }
}

void NoticeHub::State::Deliver(const Notice& notice, std::unique_lock<std::mutex>& lock) {
    // Listeners may subscribe or unsubscribe from inside a call, so walk a
    // copy and skip entries removed meanwhile.
    const std::vector<Entry> snapshot = listeners;
    for (const Entry& entry : snapshot) {
        const bool stillThere = std::any_of(listeners.begin(), listeners.end(),
                                            [&](const Entry& e) { return e.id == entry.id; });
        // A listener hears only what happened after it subscribed: a removal
        // posted before a new backend subscribed belongs to the device it
        // replaced, which may have the same path.
        if (!stillThere || stop || notice.number <= entry.since) continue;
        runningId = entry.id;
        lock.unlock();
        (*entry.listener)(notice.event, notice.info);
        lock.lock();
        runningId = 0;
        idle.notify_all();
    }
}

void NoticeHub::State::Remove(uint64_t id) {
    std::unique_lock lock(mutex);
    std::erase_if(listeners, [&](const Entry& e) { return e.id == id; });
    if (std::this_thread::get_id() != thread.get_id()) {
        idle.wait(lock, [&] { return runningId != id; });
    }
}

NoticeHub::NoticeHub() : state_(std::make_shared<State>()) {}

NoticeHub::~NoticeHub() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    state_->idle.notify_all();
    if (state_->thread.joinable()) {
        // A listener that drops the last reference to its bus ends up here on
        // the notice thread itself; that thread returns right after.
        if (state_->thread.get_id() == std::this_thread::get_id()) {
            state_->thread.detach();
        } else {
            state_->thread.join();
        }
    }
}

Subscription NoticeHub::Subscribe(DeviceListener listener) {
    uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->nextId++;
        state_->listeners.push_back(
            {id, std::make_shared<DeviceListener>(std::move(listener)), state_->posted});
        if (!state_->thread.joinable()) {
            // The thread shares the state: if a listener destroys the hub,
            // the thread is detached and must still find its state on return.
            state_->thread = std::thread([state = state_] { state->Run(); });
        }
    }
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
        if (auto state = weak.lock()) state->Remove(id);
    });
}

void NoticeHub::Post(DeviceEvent event, DeviceInfo info) {
    std::lock_guard lock(state_->mutex);
    if (state_->listeners.empty() || state_->stop) return;
    ++state_->posted;
    state_->queue.push_back({event, std::move(info), state_->posted});
    state_->wake.notify_one();
}

void NoticeHub::Drain() {
    std::unique_lock lock(state_->mutex);
    const uint64_t target = state_->posted;
    state_->idle.wait(lock, [&] { return state_->stop || state_->delivered >= target; });
}

}  // namespace ohmwise::platform::hid
