#pragma once
// One-report reads and writes on registered handles, and their time-outs.

#include <cstddef>
#include <cstdint>
#include <span>

#include "bridgelib/DeviceSlot.h"
#include "bridgelib/ManualResetEvent.h"

namespace ohmwise::bridgelib {

inline constexpr uint32_t kMaxWriteCount = 64;

bool SetTimeOut(int32_t handle, uint32_t readTimeout, uint32_t writeTimeout);
bool ReadData(int32_t handle, uint8_t* buffer, uint32_t* count, int event);
bool WriteData(int32_t handle, const uint8_t* bytes, uint32_t count, int event);

struct ReadOutcome {
    bool ok = false;   // false: the read failed (reason noted)
    size_t count = 0;  // UART bytes copied; 0 after a time-out
};

// Reads one input report of the slot's interface, for a caller that holds a
// reference on the slot, and copies at most payload.size() UART bytes.
ReadOutcome ReadReport(DeviceSlot& slot, std::span<uint8_t> payload, const ManualResetEvent& event);

// UART bytes one input report of the slot's interface carries at most.
size_t InputPayloadSize(const DeviceSlot& slot);

}  // namespace ohmwise::bridgelib
