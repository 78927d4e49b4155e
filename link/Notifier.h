#pragma once
// Change notification for the GUI-free models, on one thread (the main
// thread). A model owns a Notifier; each view subscribes and keeps the
// returned Subscription as a member, so the view stops listening when it
// goes. Either side may go first: a Subscription that outlives its Notifier
// ends as a no-op, and a Notifier never calls a listener whose Subscription
// has ended, also when that happens while it is notifying.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ohmwise::link {

// Keeps one listener registered while it lives; move-only.
class Subscription {
public:
    Subscription() = default;
    // `owner` lives as long as the notifier; `cancel` unregisters.
    Subscription(std::weak_ptr<void> owner, std::function<void()> cancel)
        : owner_(std::move(owner)), cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept
        : owner_(std::move(other.owner_)), cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            owner_ = std::move(other.owner_);
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
        owner_.reset();
    }
    // False once reset or once the notifier (and so its model) has gone.
    bool Active() const { return cancel_ && !owner_.expired(); }

private:
    std::weak_ptr<void> owner_;
    std::function<void()> cancel_;
};

template <typename... Args>
class Notifier {
public:
    using Listener = std::function<void(Args...)>;

    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Subscribing observes and does not change the owner: allowed on a const
    // notifier. Listeners are called in the order they subscribed. A listener added
    // while notifying is first called by the next notification.
    [[nodiscard]] Subscription Subscribe(Listener listener) const {
        if (!listener) return {};
        const uint64_t id = state_->nextId++;
        state_->entries.push_back({id, std::move(listener)});
        ++state_->live;
        std::weak_ptr<State> weak = state_;
        return Subscription(weak, [weak, id] {
            if (auto state = weak.lock()) state->Remove(id);
        });
    }

    bool HasListeners() const { return state_->live > 0; }

    // Listeners must not throw.
    void Notify(Args... args) const {
        if (state_->live == 0) return;
        // Held so that a listener may end the notifier's owner.
        const std::shared_ptr<State> state = state_;
        ++state->depth;
        const size_t count = state->entries.size();
        for (size_t i = 0; i < count; ++i) {
            // Copied: a listener may end its own subscription while it runs.
            if (state->entries[i].listener) {
                Listener listener = state->entries[i].listener;
                listener(args...);
            }
        }
        if (--state->depth == 0) state->Compact();
    }

private:
    struct Entry {
        uint64_t id;
        Listener listener;
    };
    struct State {
        std::vector<Entry> entries;
        uint64_t nextId = 1;
        size_t live = 0;
        int depth = 0;

        void Remove(uint64_t id) {
            for (Entry& entry : entries) {
                if (entry.id == id && entry.listener) {
                    entry.listener = nullptr;
                    --live;
                }
            }
            if (depth == 0) Compact();
        }
        void Compact() {
            std::erase_if(entries, [](const Entry& entry) { return !entry.listener; });
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ohmwise::link
