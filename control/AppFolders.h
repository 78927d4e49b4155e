#pragma once
// Where the console finds its files and keeps its settings.
//
// Run from the build tree (or any folder that holds "Language" beside the
// program), everything stays beside the program, as long as that folder is
// writable. Installed as <prefix>/bin/ohmwise, the language files and the
// manual come from <prefix>/share/ohmwise/ and the settings go to
// $XDG_CONFIG_HOME/ohmwise/ (~/.config/ohmwise/ when that is unset), so a
// shared installation never writes into a system folder.

#include <string>

#include "platform/UserFolders.h"

namespace ohmwise::control {

struct AppFolders {
    std::string programFolder;   // the program file's folder
    std::string dataFolder;      // "Language/", "User Manual.pdf", "udev/"
    std::string settingsFolder;  // holds "SystemIni/sys.ini"
};

using platform::EnvironmentLookup;
using platform::ProcessEnvironment;

// Every folder ends with "/".
AppFolders LocateAppFolders(const std::string& programFolder,
                            const EnvironmentLookup& environment = ProcessEnvironment);

}  // namespace ohmwise::control
