/*
 * Bounded byte buffer between a pushing thread and a waiting reader, its state guarded by one
 * mutex. Push and SetOnline change the state and wake Take, which sleeps until bytes wait, the
 * meter is offline or its patience ends.
 */
#include "remote/FrameQueue.h"

#include <algorithm>

namespace ohmwise::remote {

void FrameQueue::Push(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        // A chunk that does not fit is dropped whole: with 262000 bytes waiting, 200 more would
        // pass 262144, so dropped_ grows by 200.
        if (bytes_.size() + bytes.size() > kByteLimit) {
            dropped_ += bytes.size();
            return;
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    changed_.notify_all();
}

void FrameQueue::SetOnline(bool online) {
    {
        const std::lock_guard lock(mutex_);
        online_ = online;
    }
    changed_.notify_all();
}

FrameQueue::Taken FrameQueue::Take(std::span<uint8_t> room, size_t* count,
                                   std::chrono::milliseconds patience) {
    *count = 0;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, patience, [this] { return !bytes_.empty() || !online_; });
    // Looks at the bytes first, so a reader drains what is left before it hears Offline.
    if (bytes_.empty()) return online_ ? Taken::Nothing : Taken::Offline;
    const size_t taken = std::min(room.size(), bytes_.size());
    std::copy_n(bytes_.begin(), taken, room.begin());
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(taken));
    *count = taken;
    return Taken::Bytes;
}

uint64_t FrameQueue::DroppedBytes() const {
    const std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace ohmwise::remote
