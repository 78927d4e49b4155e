#include "remote/RemoteLink.h"

namespace ohmwise::remote {

uint64_t RemoteLink::ListenToMeters(std::function<void()> listener) {
    const std::lock_guard lock(listenersMutex_);
    const uint64_t id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void RemoteLink::StopListening(uint64_t id) {
    const std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

void RemoteLink::MetersChanged() {
    // Held while they run: StopListening returns only once none of them is
    // running, so a listener never reaches an object that has gone.
    const std::lock_guard lock(listenersMutex_);
    for (const auto& [id, listener] : listeners_) {
        if (listener) listener();
    }
}

}  // namespace ohmwise::remote
