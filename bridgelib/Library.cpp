#include "bridgelib/Library.h"

#include <new>

#include "bridgelib/BriskDLL.h"
#include "bridgelib/DebugPrint.h"
#include "bridgelib/PrivateHeap.h"

namespace ohmwise::bridgelib {
namespace {

struct LibraryState {
    std::mutex lock;  // the library lock: guards everything below
    PrivateHeap heap;
    DeviceSlot* pool = nullptr;  // kSlotCount slots in one heap block
    ListLinks freeList;
    ListLinks activeList;
};

// Constant-initialised and never destroyed, so it is ready before any other
// initialiser of the process could call in, and a background reader still
// running at exit never meets a destroyed lock.
constinit LibraryState gLibrary;

// Constructs the slots in place, as the pool is taken from our own heap.
bool InitSlotPool() {
    void* block = gLibrary.heap.Allocate(kSlotCount * sizeof(DeviceSlot));
    if (!block) return false;
    auto* slots = static_cast<DeviceSlot*>(block);
    ListInit(&gLibrary.freeList);
    ListInit(&gLibrary.activeList);
    for (size_t i = 0; i < kSlotCount; ++i) {
        ListAppend(&gLibrary.freeList, new (&slots[i]) DeviceSlot);
    }
    gLibrary.pool = slots;
    return true;
}

// Our heap needs no creation; only the pool can be missing (out of memory at
// load), and then a later call tries again.
bool DllInitLocked() {
    if (!gLibrary.pool) InitSlotPool();
    return gLibrary.pool != nullptr;
}

DeviceSlot* FindLocked(int32_t handle) {
    if (!gLibrary.pool) return nullptr;
    for (ListLinks* at = gLibrary.activeList.next; at != &gLibrary.activeList; at = at->next) {
        auto* slot = static_cast<DeviceSlot*>(at);
        if (slot->handle == handle && !slot->closing) return slot;
    }
    return nullptr;
}

size_t Length(const ListLinks& head) {
    size_t count = 0;
    for (const ListLinks* at = head.next; at != &head; at = at->next) ++count;
    return count;
}

__attribute__((constructor)) void AttachOnLoad() {
    LibraryAttach();
}

__attribute__((destructor)) void DetachOnUnload() {
    LibraryDetach();
}

}  // namespace

void LibraryAttach() {
    DebugPrint("BriskDLL %s loaded: Brisk HID-to-UART bridge access, %zu handles",
               BRISK_DLL_VERSION, kSlotCount);
    std::lock_guard lock(gLibrary.lock);
    DllInitLocked();
}

void LibraryDetach() {
    std::lock_guard lock(gLibrary.lock);
    // A registered handle may still have a reader running on its slot: then
    // the pool stays. Without one, nothing can reach the slots any more.
    if (!gLibrary.pool || !ListEmpty(&gLibrary.activeList)) return;
    for (size_t i = 0; i < kSlotCount; ++i) gLibrary.pool[i].~DeviceSlot();
    gLibrary.heap.Free(gLibrary.pool);
    gLibrary.pool = nullptr;
    ListInit(&gLibrary.freeList);
}

bool DllInit() {
    std::lock_guard lock(gLibrary.lock);
    return DllInitLocked();
}

DeviceSlot* AllocSlot() {
    std::lock_guard lock(gLibrary.lock);
    if (!gLibrary.pool || ListEmpty(&gLibrary.freeList)) return nullptr;
    auto* slot = static_cast<DeviceSlot*>(gLibrary.freeList.next);
    ListRemove(slot);
    ListInit(&slot->chunks);
    slot->handle = -1;
    slot->bufferedCount = 0;
    slot->referenceCount = 0;
    slot->stopFlag = 0;
    slot->runningFlag = 0;
    slot->closing = false;
    slot->inputReportLength = 0;
    slot->outputReportLength = 0;
    return slot;
}

void ActivateSlot(DeviceSlot* slot) {
    std::lock_guard lock(gLibrary.lock);
    ListAppend(&gLibrary.activeList, slot);
}

void FreeSlot(DeviceSlot* slot) {
    std::lock_guard lock(gLibrary.lock);
    ListRemove(slot);
    slot->handle = -1;
    ListAppend(&gLibrary.freeList, slot);
}

DeviceSlot* AcquireSlot(int32_t handle) {
    std::lock_guard lock(gLibrary.lock);
    DeviceSlot* slot = FindLocked(handle);
    if (slot) slot->referenceCount.fetch_add(1);
    return slot;
}

void ReleaseSlot(DeviceSlot* slot) {
    slot->referenceCount.fetch_sub(1);
}

bool BeginClose(DeviceSlot* slot) {
    std::lock_guard lock(gLibrary.lock);
    if (slot->closing) return false;
    slot->closing = true;
    return true;
}

void* HeapAllocate(size_t bytes) {
    std::lock_guard lock(gLibrary.lock);
    return gLibrary.heap.Allocate(bytes);
}

void HeapFree(void* block) {
    std::lock_guard lock(gLibrary.lock);
    gLibrary.heap.Free(block);
}

std::optional<SlotSnapshot> InspectSlot(int32_t handle) {
    SlotRef slot(handle);
    if (!slot) return std::nullopt;
    SlotSnapshot snapshot;
    snapshot.references = slot->referenceCount.load() - 1;
    snapshot.readerRunning = slot->runningFlag.load() != 0;
    std::lock_guard lock(slot->lock);
    snapshot.bufferedCount = slot->bufferedCount.load();
    for (ListLinks* at = slot->chunks.next; at != &slot->chunks; at = at->next) {
        snapshot.chunkBytes += static_cast<DataChunk*>(at)->count;
        ++snapshot.chunkCount;
    }
    return snapshot;
}

PoolCounts CountSlots() {
    std::lock_guard lock(gLibrary.lock);
    if (!gLibrary.pool) return {};
    return {Length(gLibrary.freeList), Length(gLibrary.activeList)};
}

void SetHeapLimit(size_t bytes) {
    std::lock_guard lock(gLibrary.lock);
    gLibrary.heap.SetLimit(bytes);
}

size_t HeapBytesInUse() {
    std::lock_guard lock(gLibrary.lock);
    return gLibrary.heap.BytesInUse();
}

}  // namespace ohmwise::bridgelib
