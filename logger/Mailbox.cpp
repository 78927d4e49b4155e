/*
 * Posting queues a call under the lock and then wakes the loop, which drains the queue in order
 * until it is empty.
 */
#include "logger/Mailbox.h"

namespace ohmwise::logger {

void Mailbox::Post(std::function<void()> call) {
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back(std::move(call));
    }
    waker_.Wake();
}

void Mailbox::RunPending() {
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            call = std::move(pending_.front());
            pending_.pop_front();
        }
        // Runs with mutex_ released, so a call may itself Post without deadlocking; this same loop
        // then picks up what it added.
        call();
    }
}

}  // namespace ohmwise::logger
