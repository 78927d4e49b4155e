#pragma once
// Calls handed from any thread to the thread that made the mailbox, run
// there from its event loop in the order they came. A call travels under
// the mailbox's lock and the wake-up through an eventfd (ThreadWaker), never
// inside a Qt event, so that ThreadSanitizer can follow every hand-over.

#include <deque>
#include <functional>
#include <mutex>

#include "transport/ThreadWaker.h"

namespace ohmwise::logger {

class Mailbox {
public:
    // On the thread that is to run the calls, once its event loop exists.
    Mailbox() = default;
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // Any thread; the calls still waiting when the mailbox goes are dropped.
    void Post(std::function<void()> call);

private:
    void RunPending();

    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    transport::ThreadWaker waker_{[this] { RunPending(); }};
};

}  // namespace ohmwise::logger
