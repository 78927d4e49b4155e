#pragma once
// The record the library keeps per registered handle, and the chunks of its
// background buffer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "bridgelib/IntrusiveList.h"

namespace ohmwise::bridgelib {

inline constexpr size_t kChunkDataSize = 64;

// Bytes of one input report in the background buffer; allocated zeroed from
// the private heap.
struct DataChunk : ListLinks {
    uint32_t count = 0;         // bytes not yet taken
    uint32_t readPosition = 0;  // offset in data of the first byte not yet taken
    uint8_t data[kChunkDataSize] = {};
};

struct DeviceSlot : ListLinks {
    int32_t handle = -1;
    // Changed under `lock`; read without it by BriskGetThreadDataLen.
    std::atomic<uint32_t> bufferedCount{0};
    // Calls working on the handle; the background reader holds one too.
    std::atomic<int32_t> referenceCount{0};
    ListLinks chunks;  // DataChunk, oldest first; guarded by `lock`
    std::atomic<uint32_t> stopFlag{0};
    std::atomic<uint32_t> runningFlag{0};
    // Serialises starting and stopping the background reader, so a start
    // never sees the stop flag of a stop still in progress.
    std::mutex readerControl;
    std::atomic<uint32_t> readTimeout{0};  // milliseconds
    std::atomic<uint32_t> writeTimeout{0};
    std::mutex lock;  // may be held while the library lock is taken, never the reverse

    // Set under the library lock by the one call that closes the handle; from
    // then on no new call gets a reference, so the close cannot be overtaken
    // by a call that found the slot just before it was unregistered. A call
    // that got its reference earlier reads it (without the library lock) to
    // start no reader once the close has begun.
    std::atomic<bool> closing{false};
    // This interface's own report lengths: handles of devices with different
    // reports can be open together.
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
};

}  // namespace ohmwise::bridgelib
