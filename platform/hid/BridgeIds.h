#pragma once
// USB IDs of the bridge chips the console knows out of the box. The Brisk
// pair is our own choice and a setting of the console; the udev rules in
// packaging/udev list the same pairs.

#include <cstdint>

namespace ohmwise::platform::hid {

inline constexpr uint16_t kCp2110VendorId = 0x10C4;
inline constexpr uint16_t kCp2110ProductId = 0xEA80;
inline constexpr uint16_t kDefaultBriskVendorId = 0x1209;
inline constexpr uint16_t kDefaultBriskProductId = 0x7A01;

}  // namespace ohmwise::platform::hid
