#include "transport/MainThreadSync.h"

#include <QThread>

namespace ohmwise::transport {

void MainThreadSync::Synchronize(std::function<void()> call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    auto request = std::make_shared<Request>();
    request->call = std::move(call);
    std::unique_lock lock(mutex_);
    pending_.push_back(request);
    waker_.Wake();
    // Only a wait for the worker's end sleeps on the owner side; the event
    // loop hears of the call through the waker.
    if (ownerWaiting_) changed_.notify_all();
    changed_.wait(lock, [&] { return request->released; });
}

void MainThreadSync::WorkerEnded() {
    std::lock_guard lock(mutex_);
    workerEnded_ = true;
    changed_.notify_all();
}

void MainThreadSync::WorkerStarting() {
    std::lock_guard lock(mutex_);
    workerEnded_ = false;
}

void MainThreadSync::RunLocked(std::unique_lock<std::mutex>& lock,
                               const std::shared_ptr<Request>& request) {
    running_ = request;
    lock.unlock();
    request->call();
    lock.lock();
    running_.reset();
    request->released = true;
    // Woken outside the lock, the worker goes on at once instead of waking
    // only to wait for the lock a second time.
    lock.unlock();
    changed_.notify_all();
    lock.lock();
}

void MainThreadSync::ServePending() {
    std::unique_lock lock(mutex_);
    while (!pending_.empty()) {
        auto request = pending_.front();
        pending_.pop_front();
        RunLocked(lock, request);
    }
}

void MainThreadSync::ReleaseCurrentCall() {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_->released = true;
    changed_.notify_all();
}

bool MainThreadSync::InCall() {
    std::lock_guard lock(mutex_);
    return running_ != nullptr;
}

void MainThreadSync::WaitForWorker() {
    std::unique_lock lock(mutex_);
    while (!workerEnded_) {
        if (!pending_.empty()) {
            auto request = pending_.front();
            pending_.pop_front();
            RunLocked(lock, request);
            continue;
        }
        ownerWaiting_ = true;
        changed_.wait(lock);
        ownerWaiting_ = false;
    }
}

}  // namespace ohmwise::transport
