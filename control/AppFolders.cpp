#include "control/AppFolders.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace ohmwise::control {
namespace {

namespace fs = std::filesystem;

std::string AsFolder(const fs::path& path) {
    // Normalised by text alone, without following links: "/usr/bin/../share/ohmwise" becomes
    // "/usr/share/ohmwise/".
    std::string text = path.lexically_normal().string();
    if (text.empty()) return "./";
    return text.back() == '/' ? text : text + '/';
}

bool IsFolder(const fs::path& path) {
    // With an error code, a missing or unreachable path counts as no folder instead of throwing.
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

bool IsWritableFolder(const fs::path& path) {
    // The effective user decides, as for the open that follows.
    return IsFolder(path) && ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The home folder comes from `environment` alone, so that the folders follow
// the lookup they are given; without HOME the settings stay beside the program.
std::string UserConfigFolder(const EnvironmentLookup& environment, const fs::path& fallback) {
    const auto config = platform::XdgBaseFolder(platform::XdgBase::Config, environment,
                                                platform::HomeFallback::None);
    return AsFolder(config ? fs::path(*config) / "ohmwise" : fallback);
}

}  // namespace

AppFolders LocateAppFolders(const std::string& programFolder,
                            const EnvironmentLookup& environment) {
    const fs::path program = programFolder.empty() ? fs::path(".") : fs::path(programFolder);
    const fs::path installedData = program / ".." / "share" / "ohmwise";
    // Also true when neither folder exists, so the program's folder is the last resort.
    const bool besideProgram = IsFolder(program / "Language") || !IsFolder(installedData);

    AppFolders folders;
    folders.programFolder = AsFolder(program);
    folders.dataFolder = besideProgram ? folders.programFolder : AsFolder(installedData);
    // A read-only program folder keeps its data there but sends the settings to the user's folder.
    folders.settingsFolder = besideProgram && IsWritableFolder(program)
                                 ? folders.programFolder
                                 : UserConfigFolder(environment, program);
    return folders;
}

}  // namespace ohmwise::control
