#pragma once
// Where one cable's logger runs: on the calling (main) thread when the run
// logs one cable, which then costs what a lone logger costs; or on a thread
// of its own with its own event loop when it logs several, so that each
// cable's blocking reads wait beside the others' and no reading waits for
// another cable's read time-out.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "logger/CableLogger.h"

class QEventLoop;

namespace ohmwise::logger {

class Mailbox;

class CableRun {
public:
    using Make = std::function<std::unique_ptr<CableLogger>()>;

    // Builds the logger with `make`, on a thread of its own when `ownThread`
    // (returning once it is built there).
    CableRun(Make make, bool ownThread);
    // Finish().
    ~CableRun();
    CableRun(const CableRun&) = delete;
    CableRun& operator=(const CableRun&) = delete;

    // Runs `call` with the logger on the logger's thread: at once on this
    // thread, else from that thread's event loop. Dropped once finished.
    void Post(std::function<void(CableLogger&)> call);
    // Has the logger stop (CableLogger::Stop) without waiting for it: on
    // its own thread, it stops beside the others. Posts nothing later.
    void AskToFinish();
    // AskToFinish(), then waits for the thread's end; the logger is gone
    // afterwards.
    void Finish();

private:
    void Run(const Make& make);

    std::unique_ptr<CableLogger> here_;  // without a thread of its own
    std::mutex mutex_;
    std::condition_variable built_;
    bool ready_ = false;
    bool finished_ = false;
    // The thread's own, under mutex_ while it runs.
    Mailbox* mailbox_ = nullptr;
    QEventLoop* loop_ = nullptr;
    CableLogger* logger_ = nullptr;
    std::thread thread_;
};

}  // namespace ohmwise::logger
