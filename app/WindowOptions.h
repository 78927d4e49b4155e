#pragma once
// How the main window is set up beyond its design: the switches of the
// command line, and for tests the folders it uses and the sysfs it asks.

#include <QString>
#include <functional>
#include <optional>

#include "control/AppFolders.h"
#include "platform/hid/Sysfs.h"

namespace ohmwise::app {

struct WindowOptions {
    // Creates the debug information window beside the main window.
    bool debug = false;
    // A language name instead of the settings' "Language".
    std::optional<QString> language;
    // Found from the program's folder unless given.
    std::optional<control::AppFolders> folders;
    // Where the device access help looks for hidraw nodes.
    platform::hid::SysfsRoots sysfsRoots;
    // One-line warnings (a language without its file); standard error unless given.
    std::function<void(const QString& line)> warn;
};

}  // namespace ohmwise::app
