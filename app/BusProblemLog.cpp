#include "app/BusProblemLog.h"

namespace ohmwise::app {

BusProblemLog::BusProblemLog(const link::DebugChannel& debug) : debug_(debug) {
    // Problems are reported on whatever thread met them; the view is the
    // main thread's.
    subscription_ = platform::hid::SubscribeProblems([this](const std::string& line) {
        QMetaObject::invokeMethod(
            this,
            [this, line] {
                if (link::DebugView* view = debug_.view) view->mmo2Add(line);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace ohmwise::app
