#pragma once
// Runs a worker thread's call on the main thread while the worker waits, and
// lets the main thread wait for that worker to end without deadlocking: the
// wait keeps serving the worker's calls, so a hand-over already on its way
// completes and the worker can reach its end.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "transport/ThreadWaker.h"

namespace ohmwise::transport {

class MainThreadSync : public QObject {
    Q_OBJECT
public:
    // Create on the thread that is to run the calls.
    explicit MainThreadSync(QObject* parent = nullptr) : QObject(parent) {}

    // Worker side: runs `call` on the owner thread and returns once it has
    // returned, or once the owner gave up on the call (then it may not have
    // run). Called on the owner thread itself it simply runs `call`.
    void Synchronize(std::function<void()> call);

    // Worker side: the worker will make no more calls.
    void WorkerEnded();

    // Owner side: a fresh worker is about to start.
    void WorkerStarting();

    // Owner side: waits until the worker has ended, running its calls
    // meanwhile. Not from inside one of the worker's calls: the worker waits
    // for that call to return.
    void WaitForWorker();

    // Owner side, from inside one of the worker's calls: lets the worker go
    // on at once, as if the call had returned.
    void ReleaseCurrentCall();

    // Owner side: whether one of the worker's calls is running now.
    bool InCall();

    // Owner side: runs every call waiting now (Synchronize wakes the owner's
    // event loop for it; the calls themselves go through our lock).
    void ServePending();

private:
    struct Request {
        std::function<void()> call;
        bool released = false;
    };
    void RunLocked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Request>& request);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Request>> pending_;
    std::shared_ptr<Request> running_;
    bool workerEnded_ = true;
    bool ownerWaiting_ = false;  // the owner sleeps in WaitForWorker
    ThreadWaker waker_{[this] { ServePending(); }};
};

}  // namespace ohmwise::transport
