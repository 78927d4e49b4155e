#pragma once
// Problems of the HID layer (a hot-plug monitor that could not start) as
// lines of the console's debug output, the frame-assembly log of the debug
// view, written on the main thread. While no debug view is attached nothing
// is written, as for the rest of the debug output; standard error has the
// line in any case.

#include <QObject>

#include "link/DebugView.h"
#include "platform/hid/BusProblems.h"

namespace ohmwise::app {

class BusProblemLog : public QObject {
public:
    explicit BusProblemLog(const link::DebugChannel& debug);

private:
    const link::DebugChannel& debug_;
    // Ends before the QObject goes: no line is queued for it afterwards.
    platform::hid::Subscription subscription_;
};

}  // namespace ohmwise::app
