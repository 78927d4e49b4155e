#pragma once
// What a process holds, counted from /proc: its open descriptors and its
// threads, for tests that check that repeated work gives them all back.
// Each count includes what the count itself holds for a moment (the
// listing's descriptor), the same each time.

#include <dirent.h>

#include <fstream>
#include <string>

namespace ohmwise::support {

// The entries of a folder, "." and ".." left out; -1 when it cannot be read.
inline int CountEntries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

// Of process `pid`; 0 for this process.
inline std::string ProcFolder(long pid, const char* name) {
    return (pid ? "/proc/" + std::to_string(pid) : std::string("/proc/self")) + "/" + name;
}

inline int OpenDescriptors(long pid = 0) {
    return CountEntries(ProcFolder(pid, "fd"));
}

inline int Threads(long pid = 0) {
    return CountEntries(ProcFolder(pid, "task"));
}

// The threads of this process that Qt's thread pool named "Thread (pooled)".
inline int QtPoolThreads() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name == "Thread (pooled)";
    }
    ::closedir(dir);
    return count;
}

}  // namespace ohmwise::support
