/*
 * Runs one logger either in place or on a thread that owns it from construction to destruction.
 * The constructor waits until Run has built the logger and put mailbox, loop and logger under the
 * mutex. Post and AskToFinish then hand closures to that mailbox, and Finish joins the thread. In
 * place, the same calls go straight to the logger.
 */
#include "logger/CableRun.h"

#include <QEventLoop>

#include "logger/Mailbox.h"

namespace ohmwise::logger {

CableRun::CableRun(Make make, bool ownThread) {
    if (!ownThread) {
        here_ = make();
        return;
    }
    thread_ = std::thread([this, make = std::move(make)] { Run(make); });
    std::unique_lock lock(mutex_);
    built_.wait(lock, [this] { return ready_; });
}

CableRun::~CableRun() {
    Finish();
}

// The event loop first: the mailbox's and the session's notifiers and
// timers register with this thread's event dispatcher, which it makes.
void CableRun::Run(const Make& make) {
    QEventLoop loop;
    Mailbox mailbox;
    std::unique_ptr<CableLogger> logger = make();
    {
        const std::lock_guard lock(mutex_);
        mailbox_ = &mailbox;
        loop_ = &loop;
        logger_ = logger.get();
        ready_ = true;
    }
    built_.notify_all();
    loop.exec();
    {
        // The mailbox and the loop die with this stack frame, so they are withdrawn first: a later
        // Post finds no mailbox and drops its call.
        const std::lock_guard lock(mutex_);
        mailbox_ = nullptr;
        loop_ = nullptr;
        logger_ = nullptr;
    }
    // Its timers and objects belong to this thread: they go here.
    logger.reset();
}

void CableRun::Post(std::function<void(CableLogger&)> call) {
    if (here_ || !thread_.joinable()) {
        if (here_ && !finished_) call(*here_);
        return;
    }
    const std::lock_guard lock(mutex_);
    if (finished_ || !mailbox_) return;
    mailbox_->Post([this, call = std::move(call)] {
        CableLogger* logger = nullptr;
        {
            const std::lock_guard lock(mutex_);
            logger = logger_;
        }
        // The lock is released by now, because a call that comes back to Post would otherwise lock
        // mutex_ twice on one thread.
        if (logger) call(*logger);
    });
}

void CableRun::AskToFinish() {
    if (here_) {
        if (std::exchange(finished_, true)) return;
        here_->Stop();
        return;
    }
    const std::lock_guard lock(mutex_);
    // Post tests finished_ under this same lock, so no call can be queued behind the stop.
    if (std::exchange(finished_, true) || !mailbox_) return;
    mailbox_->Post([this] {
        CableLogger* logger = nullptr;
        QEventLoop* loop = nullptr;
        {
            const std::lock_guard lock(mutex_);
            logger = logger_;
            loop = loop_;
        }
        if (logger) logger->Stop();
        if (loop) loop->quit();
    });
}

void CableRun::Finish() {
    AskToFinish();
    here_.reset();
    if (thread_.joinable()) thread_.join();
}

}  // namespace ohmwise::logger
