#pragma once
// Library-wide state: the library lock, the private heap and the pool of
// slots with its free and active lists; the registry functions on them.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bridgelib/DeviceSlot.h"
#include "bridgelib/LastError.h"

namespace ohmwise::bridgelib {

inline constexpr size_t kSlotCount = 128;
inline constexpr uint32_t kDefaultTimeoutMs = 1000;

// Process attach: the identification line, the heap and the pool.
void LibraryAttach();
// Unloading (or the end of the process): gives the pool back when no handle
// is registered, so loading and unloading the library leaks nothing.
void LibraryDetach();
// BriskDllInt: true once the heap and the pool exist (creating them if not).
bool DllInit();

// A free slot, reset and not yet in the active list; null when all are taken.
DeviceSlot* AllocSlot();
// Appends a filled-in slot to the active list: the handle is registered.
void ActivateSlot(DeviceSlot* slot);
// Unregisters the slot and returns it to the tail of the free list.
void FreeSlot(DeviceSlot* slot);

// Takes a reference on the slot of `handle` (null when not registered);
// ReleaseSlot gives it back.
DeviceSlot* AcquireSlot(int32_t handle);
void ReleaseSlot(DeviceSlot* slot);

// Claims the close of a slot for the caller; false when another call claimed
// it first.
bool BeginClose(DeviceSlot* slot);

// Blocks of the private heap, taken and given back under the library lock.
void* HeapAllocate(size_t bytes);
void HeapFree(void* block);

// A reference to a slot for the length of a call.
class SlotRef {
public:
    explicit SlotRef(int32_t handle) : slot_(AcquireSlot(handle)) {}
    ~SlotRef() { Release(); }
    SlotRef(const SlotRef&) = delete;
    SlotRef& operator=(const SlotRef&) = delete;

    explicit operator bool() const { return slot_ != nullptr; }
    DeviceSlot* operator->() const { return slot_; }
    DeviceSlot& operator*() const { return *slot_; }
    DeviceSlot* get() const { return slot_; }

    // Hands the reference over to someone who releases it later.
    DeviceSlot* Detach() {
        DeviceSlot* slot = slot_;
        slot_ = nullptr;
        return slot;
    }
    void Release() {
        if (slot_) ReleaseSlot(Detach());
    }

private:
    DeviceSlot* slot_;
};

// Runs `call` on the slot of `handle` under a reference for the length of the
// call; a handle that is not registered is refused with EBADF, uncalled.
template <typename Call>
bool WithSlot(int32_t handle, Call call) {
    SlotRef slot(handle);
    if (!slot) {
        NoteError(EBADF);
        return false;
    }
    return call(*slot);
}

// ---- Inspection, for tests and diagnostics ----

struct SlotSnapshot {
    int32_t references = 0;  // beyond the inspection's own
    bool readerRunning = false;
    uint32_t bufferedCount = 0;
    uint32_t chunkBytes = 0;  // the sum over the chunk list
    size_t chunkCount = 0;
};
std::optional<SlotSnapshot> InspectSlot(int32_t handle);

struct PoolCounts {
    size_t free = 0;
    size_t active = 0;
};
PoolCounts CountSlots();

// Caps the private heap like a heap created with a maximum size (0: no cap).
// The library itself never sets one.
void SetHeapLimit(size_t bytes);
size_t HeapBytesInUse();

}  // namespace ohmwise::bridgelib
