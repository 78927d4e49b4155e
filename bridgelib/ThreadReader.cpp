#include "bridgelib/ThreadReader.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "bridgelib/DebugPrint.h"
#include "bridgelib/Devices.h"
#include "bridgelib/LastError.h"
#include "bridgelib/Library.h"
#include "bridgelib/Transfers.h"

namespace ohmwise::bridgelib {
namespace {

// Appends `bytes` to the buffer, in chunks of at most kChunkDataSize. False
// when the heap gives no more chunks.
bool Buffer(DeviceSlot& slot, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        void* memory = HeapAllocate(sizeof(DataChunk));
        if (!memory) return false;
        auto* chunk = new (memory) DataChunk;
        const size_t count = std::min(bytes.size(), kChunkDataSize);
        std::copy_n(bytes.begin(), count, chunk->data);
        chunk->count = uint32_t(count);
        bytes = bytes.subspan(count);
        std::lock_guard lock(slot.lock);
        slot.bufferedCount += chunk->count;
        ListAppend(&slot.chunks, chunk);
    }
    return true;
}

// Under the slot lock.
void FreeChunkLocked(DeviceSlot& slot, DataChunk* chunk) {
    slot.bufferedCount -= chunk->count;
    ListRemove(chunk);
    HeapFree(chunk);
}

void ClearLocked(DeviceSlot& slot) {
    while (!ListEmpty(&slot.chunks)) {
        FreeChunkLocked(slot, static_cast<DataChunk*>(slot.chunks.next));
    }
    slot.bufferedCount = 0;
}

enum class ReaderEnd { Stopped, ReadFailed, OutOfMemory };

ReaderEnd ReadUntilStopped(DeviceSlot& slot, const ManualResetEvent& event) {
    std::vector<uint8_t> payload(InputPayloadSize(slot));
    while (slot.stopFlag.load() == 0) {
        const ReadOutcome outcome = ReadReport(slot, payload, event);
        if (!outcome.ok) return ReaderEnd::ReadFailed;
        if (outcome.count == 0) continue;
        if (!Buffer(slot, std::span(payload).first(outcome.count))) return ReaderEnd::OutOfMemory;
    }
    return ReaderEnd::Stopped;
}

// Runs with the reference that BriskInitThreadData took for it.
void ReaderThread(DeviceSlot* slot) {
    const int eventFd = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);  // manual reset, set
    ReaderEnd end = ReaderEnd::ReadFailed;
    try {
        end = ReadUntilStopped(*slot, ManualResetEvent(eventFd));
    } catch (...) {
        end = ReaderEnd::OutOfMemory;
    }
    if (eventFd >= 0) ::close(eventFd);

    if (end == ReaderEnd::ReadFailed && BeginClose(slot)) {
        // The device has gone: the handle becomes invalid for every caller.
        // The close was claimed while the reader still held its reference,
        // so the handle number cannot have been reused by another open. The
        // flag clears first: a StopThread waiting for this reader holds a
        // reference that the close waits for.
        slot->runningFlag = 0;
        DebugPrint("BriskDLL: reader of handle %d ends: read failed, closing", slot->handle);
        FinishClose(slot);
        return;
    }
    if (end == ReaderEnd::OutOfMemory) {
        DebugPrint("BriskDLL: reader of handle %d ends: out of memory", slot->handle);
    }
    // The reference goes before the flag clears, so whoever sees the flag
    // clear finds the reader gone for good. The slot cannot be freed in
    // between: every close waits for the flag first.
    ReleaseSlot(slot);
    slot->runningFlag = 0;
}

}  // namespace

void StopReader(DeviceSlot& slot) {
    std::lock_guard control(slot.readerControl);
    slot.stopFlag = 1;
    while (slot.runningFlag.load() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(slot.lock);
    ClearLocked(slot);
    slot.stopFlag = 0;
}

bool InitThreadData(int32_t handle) {
    SlotRef slot(handle);
    if (!slot) {
        NoteError(EBADF);
        return false;
    }
    // Without input reports a reader would fail its first read and close
    // the caller's handle: refused as BriskReadData refuses it.
    if (InputPayloadSize(*slot) == 0) {
        NoteError(EOPNOTSUPP);
        return false;
    }
    std::lock_guard control(slot->readerControl);
    // The close stops the reader once and then waits for every reference: a
    // reader started after that stop, by a call that got its reference before
    // the close began, would hold its reference for ever. A close claims the
    // slot before it takes readerControl, so a start that comes after the
    // close's stop sees the claim here.
    if (slot->closing.load()) {
        NoteError(EBADF);
        return false;
    }
    // Set here rather than by the thread, so a StopThread right after this
    // returns already waits for the reader; a second start finds it set and
    // leaves the one reader alone.
    uint32_t idle = 0;
    if (!slot->runningFlag.compare_exchange_strong(idle, 1)) return true;
    try {
        std::thread(ReaderThread, slot.get()).detach();
    } catch (const std::system_error&) {
        slot->runningFlag = 0;
        NoteError(EAGAIN);
        return false;
    }
    slot.Detach();  // the reader's reference now
    return true;
}

uint32_t GetThreadDataLen(int32_t handle) {
    SlotRef slot(handle);
    if (!slot) {
        NoteError(EBADF);
        return 0;
    }
    return slot->bufferedCount.load();
}

bool ReadThreadData(int32_t handle, uint8_t* buffer, uint32_t* count) {
    if (handle == -1 || !buffer || !count) {
        NoteError(EINVAL);
        return false;
    }
    SlotRef slot(handle);
    if (!slot) {
        *count = 0;
        NoteError(EBADF);
        return false;
    }
    const uint32_t wanted = *count;
    if (wanted == 0) {
        NoteError(EINVAL);
        return false;
    }
    uint32_t taken = 0;
    {
        std::lock_guard lock(slot->lock);
        while (!ListEmpty(&slot->chunks) && taken < wanted) {
            auto* chunk = static_cast<DataChunk*>(slot->chunks.next);
            const uint8_t* from = chunk->data + chunk->readPosition;
            if (chunk->count > wanted - taken) {
                const uint32_t part = wanted - taken;
                std::memcpy(buffer + taken, from, part);
                chunk->count -= part;
                chunk->readPosition += part;
                slot->bufferedCount -= part;
                taken += part;
            } else {
                const uint32_t whole = chunk->count;
                std::memcpy(buffer + taken, from, whole);
                std::memset(buffer + taken + whole, 0, wanted - taken - whole);
                taken += whole;
                FreeChunkLocked(*slot, chunk);
            }
        }
    }
    std::this_thread::yield();
    *count = taken;
    return true;
}

bool ClearThreadData(int32_t handle) {
    SlotRef slot(handle);
    if (!slot) {
        NoteError(EBADF);
        return false;
    }
    std::lock_guard lock(slot->lock);
    ClearLocked(*slot);
    return true;
}

bool StopThread(int32_t handle) {
    SlotRef slot(handle);
    if (!slot) {
        NoteError(EBADF);
        return false;
    }
    StopReader(*slot);
    return true;
}

}  // namespace ohmwise::bridgelib
