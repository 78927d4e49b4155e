/*
 * Finds the base folders from an injected environment lookup and opens folders and files as
 * descriptors. A set, absolute XDG variable wins, then the home folder with a fixed suffix.
 * OpenOwnFolder creates and checks a folder, and its descriptor is what OpenOwnFile resolves a
 * name against. Both return -1 with a reason, and the caller closes what they return.
 */
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ohmwise::platform {
namespace {

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::optional<std::string> PasswordDatabaseHome() {
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, so 16384 bytes is only a first guess;
    // ERANGE below doubles it.
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // The entry's strings point into `buffer`, so the path is copied before it goes. A failed
    // lookup or a missing entry leaves `found` null.
    if (found && found->pw_dir && found->pw_dir[0] == '/') return std::string(found->pw_dir);
    return std::nullopt;
}

// Creates each missing folder of `folder` owner-only.
bool MakeFolders(const std::string& folder) {
    // For "/a/b" the passes create "/a", then "/a/b": the last search gives npos, which makes
    // substr take the whole path. Starting at 1 skips the leading slash.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // EEXIST also covers a file or link in the way; for the last part, the open in
        // OpenOwnFolder decides.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

std::optional<std::string> ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> HomeFolder(const EnvironmentLookup& environment, HomeFallback fallback) {
    // An empty HOME counts as not absolute, so it reaches the fallback too.
    if (auto home = environment("HOME"); home && IsAbsolute(*home)) return home;
    if (fallback == HomeFallback::PasswordDatabase) return PasswordDatabaseHome();
    return std::nullopt;
}

std::optional<std::string> XdgBaseFolder(XdgBase base, const EnvironmentLookup& environment,
                                         HomeFallback fallback) {
    const bool config = base == XdgBase::Config;
    if (auto set = environment(config ? "XDG_CONFIG_HOME" : "XDG_STATE_HOME");
        set && IsAbsolute(*set)) {
        return set;
    }
    const auto home = HomeFolder(environment, fallback);
    if (!home) return std::nullopt;
    return *home + (config ? "/.config" : "/.local/state");
}

// Call it directly after the failure, before another call can change errno.
std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

int OpenOwnFolder(const std::string& folder, std::string& why) {
    if (folder != "/" && !MakeFolders(folder)) {
        why = ErrnoText("cannot create the folder " + folder);
        return -1;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        why = errno == ELOOP || errno == ENOTDIR
                  ? "the folder " + folder + " is a symbolic link or no folder; refused"
                  : ErrnoText("cannot open the folder " + folder);
        return -1;
    }
    struct stat info {};
    // Asks the descriptor, not the path, so the folder checked is the one returned.
    if (::fstat(dirFd, &info) != 0 || info.st_uid != ::geteuid()) {
        why = "the folder " + folder + " belongs to another user (uid " +
              std::to_string(info.st_uid) + "); refused";
        ::close(dirFd);
        return -1;
    }
    return dirFd;
}

int OpenOwnFile(int dirFd, const std::string& name, const std::string& path, int access,
                std::string& why) {
    // Non-blocking only so that a pipe or device in its place cannot stall
    // the open; a regular file ignores the flag.
    const int fd =
        ::openat(dirFd, name.c_str(), access | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        // O_NOFOLLOW makes a link as the last component fail with ELOOP.
        why = errno == ELOOP ? path + " is a symbolic link; refused"
                             : ErrnoText("cannot open " + path);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = path + " is not a regular file; refused";
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace ohmwise::platform
