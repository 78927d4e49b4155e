/*
 * Formats a line on the stack and writes it to standard error if BRISK_DEBUG was nonempty at the
 * first call; later changes go unnoticed.
 */
#include "bridgelib/DebugPrint.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace ohmwise::bridgelib {
namespace {

bool DebugEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("BRISK_DEBUG");
        return value && *value;
    }();
    return enabled;
}

}  // namespace

void DebugPrint(const char* format, ...) {
    if (!DebugEnabled()) return;
    char line[kMaxDebugLine + 2];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, kMaxDebugLine + 1, format, args);
    va_end(args);
    if (length < 0) return;
    // vsnprintf returns the uncut length: for 600, only 500 characters are stored, and the line
    // end replaces the terminator at index 500.
    const size_t used = length > kMaxDebugLine ? kMaxDebugLine : size_t(length);
    line[used] = '\n';
    // One write, so lines of several threads do not interleave.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, used + 1);
}

}  // namespace ohmwise::bridgelib
