#pragma once
// A figure of this process's /proc/self/status ("VmRSS:", "VmHWM:") in KiB;
// 0 when it is not there.

#include <fstream>
#include <string>

namespace ohmwise::bench {

inline long StatusKib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

}  // namespace ohmwise::bench
