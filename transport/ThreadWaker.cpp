/*
 * Turns writes to an eventfd into a callback on the owner's event loop. Wake adds one to the
 * counter, the notifier sees the descriptor become readable, and Drain empties it before calling
 * onWake_. If the eventfd could not be created, Wake does nothing.
 */
#include "transport/ThreadWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>

namespace ohmwise::transport {

ThreadWaker::ThreadWaker(std::function<void()> onWake, QObject* parent)
    : QObject(parent), fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), onWake_(std::move(onWake)) {
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
}

ThreadWaker::~ThreadWaker() {
    // The notifier must stop watching the descriptor before it is closed.
    delete notifier_;
    if (fd_ >= 0) close(fd_);
}

void ThreadWaker::Wake() {
    if (fd_ < 0) return;
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing is lost by failing.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void ThreadWaker::Drain() {
    uint64_t count = 0;
    // The read resets the counter, otherwise the notifier would keep firing. Three Wake calls
    // before it leave 3, taken by one read and answered by one onWake_.
    [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
    if (onWake_) onWake_();
}

}  // namespace ohmwise::transport
