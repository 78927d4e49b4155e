#pragma once
// SIGTERM (logout, a service manager) and SIGINT (Ctrl+C in a terminal) end
// a program the normal way, also while a dialog runs its own event loop: the
// handler only writes to a pipe, and the event loop calls `quit`, once per
// signal, in the thread of `owner`.

#include <QObject>
#include <chrono>
#include <functional>

namespace ohmwise::launch {

void OnQuitSignals(QObject& owner, std::function<void()> quit);

// For a wait outside the event loop (an open that waits for the other end):
// true as soon as a quit signal has come, false after `limit` without one.
// The signal is left for the event loop, so `quit` still runs once it turns.
bool QuitSignalWithin(std::chrono::milliseconds limit);

}  // namespace ohmwise::launch
