#pragma once
// Wakes the thread that owns it from any other thread: a write to an
// eventfd that the owner's event loop watches. The data a wake-up is about
// travels under the caller's own lock, never inside a Qt event, so every
// hand-over between the threads is one that ThreadSanitizer can follow.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace ohmwise::transport {

class ThreadWaker : public QObject {
    Q_OBJECT
public:
    // `onWake` runs on the thread that creates the waker, from its event
    // loop, once for one or more Wake calls.
    explicit ThreadWaker(std::function<void()> onWake, QObject* parent = nullptr);
    ~ThreadWaker() override;
    ThreadWaker(const ThreadWaker&) = delete;
    ThreadWaker& operator=(const ThreadWaker&) = delete;

    // Any thread.
    void Wake();

private:
    void Drain();

    int fd_;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> onWake_;
};

}  // namespace ohmwise::transport
