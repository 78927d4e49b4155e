#pragma once
// Codes and constants that the console and the meter share.

#include <cstdint>

namespace ohmwise::link {

// The 16-bit word that the delete-all command carries (low byte first on the
// wire). It has to equal what the meter's firmware expects; the console reads
// it from its settings, with this as the default.
inline constexpr uint16_t kDefaultDeleteAllWord = 0x5AA5;

}  // namespace ohmwise::link
