#pragma once
// Problems of the HID layer that leave the console working but blind in
// part (no hot-plug notices, so an unplug is noticed only by failing reads).
// Each is one line on standard error and for every listener, such as the
// console's debug output.

#include <functional>
#include <string>

#include "platform/hid/NoticeHub.h"

namespace ohmwise::platform::hid {

// Called on the thread that reports the problem. A listener must not
// subscribe or unsubscribe from inside the call.
using ProblemListener = std::function<void(const std::string& line)>;

Subscription SubscribeProblems(ProblemListener listener);

// `line` without the program's prefix or a line end.
void ReportProblem(const std::string& line);

}  // namespace ohmwise::platform::hid
