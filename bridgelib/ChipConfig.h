#pragma once
// The chip's configuration block and its two further commands, sent on any
// open handle of the HID layer (no registration needed).

#include <cstdint>

#include "bridgelib/BriskDLL.h"

namespace ohmwise::bridgelib {

bool GetCFG(int32_t handle, BriskConfigBlock* block);
bool SetCFG(int32_t handle, const BriskConfigBlock& block);
bool SetDEF(int32_t handle);
bool Reset(int32_t handle);

}  // namespace ohmwise::bridgelib
