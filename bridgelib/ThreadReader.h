#pragma once
// The background reader of a handle and its byte buffer, a list of chunks
// in arrival order under the slot lock.

#include <cstdint>

#include "bridgelib/DeviceSlot.h"

namespace ohmwise::bridgelib {

bool InitThreadData(int32_t handle);
uint32_t GetThreadDataLen(int32_t handle);
bool ReadThreadData(int32_t handle, uint8_t* buffer, uint32_t* count);
bool ClearThreadData(int32_t handle);
bool StopThread(int32_t handle);

// Asks the slot's reader to end, waits until it has, and empties the buffer.
// The caller holds a reference on the slot.
void StopReader(DeviceSlot& slot);

}  // namespace ohmwise::bridgelib
