/*
 * Prints each reported problem to standard error, then passes it to the subscribed listeners in
 * order of subscription, all under one mutex.
 */
#include "platform/hid/BusProblems.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace ohmwise::platform::hid {
namespace {

struct Listeners {
    std::mutex mutex;  // held while listeners run, so ending a subscription waits for them
    std::map<uint64_t, ProblemListener> byId;
    uint64_t nextId = 0;
};

Listeners& TheListeners() {
    static Listeners listeners;
    return listeners;
}

}  // namespace

Subscription SubscribeProblems(ProblemListener listener) {
    Listeners& listeners = TheListeners();
    std::lock_guard lock(listeners.mutex);
    // Ids are not reused, so ending a subscription cannot remove a later listener.
    const uint64_t id = listeners.nextId++;
    listeners.byId.emplace(id, std::move(listener));
    return Subscription([id] {
        Listeners& all = TheListeners();
        std::lock_guard lock(all.mutex);
        all.byId.erase(id);
    });
}

void ReportProblem(const std::string& line) {
    std::fprintf(stderr, "ohmwise: %s\n", line.c_str());
    Listeners& listeners = TheListeners();
    // Stays locked through the calls; a listener that subscribed here would block on its own
    // thread.
    std::lock_guard lock(listeners.mutex);
    for (const auto& [id, listener] : listeners.byId) listener(line);
}

}  // namespace ohmwise::platform::hid
