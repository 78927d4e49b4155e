#include "app/BusProblemLog.h"

namespace ohmwise::app {

BusProblemLog::BusProblemLog(link::MainCore& core) : core_(core) {
    // Problems are reported on whatever thread met them; the view is the
    // main thread's.
    subscription_ = platform::hid::SubscribeProblems([this](const std::string& line) {
        QMetaObject::invokeMethod(
            this,
            [this, line] {
                if (link::DebugView* view = core_.Debug()) view->mmo2Add(line);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace ohmwise::app
