/*
 * Moves a quit signal out of the handler through a process-wide pipe, whose read end a
 * QSocketNotifier watches in the event loop. QuitSignalWithin polls the same end without reading
 * it.
 */
#include "launch/QuitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace ohmwise::launch {

namespace {

int quitPipe[2] = {-1, -1};

void OnQuitSignal(int) {
    const char byte = 1;
    // write() may be called in a signal handler, unlike Qt or the allocator. With the pipe full
    // the byte is dropped, but those already waiting wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

// A byte left in the pipe would wake the event loop again at once, for good.
void DrainQuitPipe() {
    char bytes[64];
    while (::read(quitPipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

void OnQuitSignals(QObject& owner, std::function<void()> quit) {
    // O_NONBLOCK lets the drain loop end on an empty pipe and keeps the handler from blocking. A
    // later call reuses the pipe.
    if (quitPipe[0] < 0 && ::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &owner, [quit = std::move(quit)] {
        DrainQuitPipe();
        quit();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool QuitSignalWithin(std::chrono::milliseconds limit) {
    if (quitPipe[0] < 0) {
        ::poll(nullptr, 0, static_cast<int>(limit.count()));
        return false;
    }
    pollfd waiting{.fd = quitPipe[0], .events = POLLIN, .revents = 0};
    return ::poll(&waiting, 1, static_cast<int>(limit.count())) == 1;
}

}  // namespace ohmwise::launch
