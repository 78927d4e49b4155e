#pragma once
// The library's debug channel: silent unless the environment variable
// BRISK_DEBUG is set to a nonempty value, then lines go to standard error.

namespace ohmwise::bridgelib {

inline constexpr int kMaxDebugLine = 500;  // characters, the line end not counted

// One formatted line, cut at kMaxDebugLine characters.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ohmwise::bridgelib
