#pragma once
// The user's own folders: the XDG base folders with their fallbacks, and
// files in them opened so that no one else can slip a link or a folder of
// theirs into the path (the next write would go to whatever the link names).
// POSIX, no Qt.

#include <functional>
#include <optional>
#include <string>

namespace ohmwise::platform {

// An environment variable's value, nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> ProcessEnvironment(const char* name);

// Where the home folder is looked up when HOME is unset or not absolute.
enum class HomeFallback {
    None,
    // The effective user's entry in the password database (a service, a
    // stripped environment); never a shared folder such as /tmp, where
    // another user could put a link at the path first.
    PasswordDatabase,
};

// $HOME when it is absolute, else what `fallback` finds; nullopt when
// neither names an absolute folder.
std::optional<std::string> HomeFolder(const EnvironmentLookup& environment, HomeFallback fallback);

enum class XdgBase { Config, State };

// $XDG_CONFIG_HOME or $XDG_STATE_HOME as it stands when it is absolute (the
// XDG rules ignore a relative one), else the home folder followed by
// "/.config" or "/.local/state"; nullopt without a home folder.
std::optional<std::string> XdgBaseFolder(XdgBase base, const EnvironmentLookup& environment,
                                         HomeFallback fallback);

// "what: " and the text of errno.
std::string ErrnoText(const std::string& what);

// `folder`, each missing part created owner-only, opened without following a
// link in its place; it must belong to the effective user, or another user
// could swap a file in it for a link. The descriptor, or -1 with the reason
// in `why`.
int OpenOwnFolder(const std::string& folder, std::string& why);

// The file `name` in the open folder `dirFd`, created owner-only where
// missing, never through a symbolic link (whose target would be written),
// and a regular file. `access` (O_RDWR, O_APPEND, ...) joins the flags that
// make it so; `path` names the file in `why`. The descriptor, or -1.
int OpenOwnFile(int dirFd, const std::string& name, const std::string& path, int access,
                std::string& why);

}  // namespace ohmwise::platform
