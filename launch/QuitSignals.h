#pragma once
// SIGTERM (logout, a service manager) and SIGINT (Ctrl+C in a terminal) end
// a program the normal way, also while a dialog runs its own event loop: the
// handler only writes to a pipe, and the event loop calls `quit`, once per
// signal, in the thread of `owner`.

#include <QObject>
#include <functional>

namespace ohmwise::launch {

void OnQuitSignals(QObject& owner, std::function<void()> quit);

}  // namespace ohmwise::launch
