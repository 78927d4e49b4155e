#pragma once
// Discovery of HID interfaces, opening, registering and closing handles.

#include <cstdint>

#include "bridgelib/BriskDLL.h"
#include "bridgelib/DeviceSlot.h"

namespace ohmwise::bridgelib {

void GetHidGuid(BriskGuid* guid);
bool GetDevicePath(uint32_t index, char* buffer, uint32_t size);
int32_t OpenDevice(uint16_t vendorId, uint16_t productId);
int32_t OpenDevicePath(const char* path);
bool GetAttributes(int32_t handle, uint16_t* vendorId, uint16_t* productId,
                   uint16_t* versionNumber);
bool GetBufferLen(int32_t handle, uint16_t* inputReportLength, uint16_t* outputReportLength);
bool CloseDevice(int32_t handle);

// Ends the close of a slot whose close the caller has claimed (BeginClose),
// holding one reference that this gives up: stops the reader, waits for the
// other calls on the handle, unregisters it and closes the interface.
bool FinishClose(DeviceSlot* slot);

}  // namespace ohmwise::bridgelib
