#pragma once
// The bytes of one watched meter on their way from the link's thread (its
// frames handler) to the backend's read thread, with the meter's
// availability. The handler only pushes and returns; the read waits here
// at most its time-out.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace ohmwise::remote {

class FrameQueue {
public:
    // Bytes waiting at most: a reader that cannot keep up loses the newest,
    // and the assembler resynchronises on the next whole frame.
    static constexpr size_t kByteLimit = 256 * 1024;

    enum class Taken {
        Bytes,    // `count` bytes copied
        Nothing,  // the patience ran out
        Offline,  // nothing waits and the meter is offline
    };

    explicit FrameQueue(bool online) : online_(online) {}

    // Link's thread.
    void Push(std::span<const uint8_t> bytes);
    void SetOnline(bool online);

    // Read thread: as many waiting bytes as fit into `room`, in order; what
    // came before the meter went offline is taken before Offline.
    Taken Take(std::span<uint8_t> room, size_t* count, std::chrono::milliseconds patience);

    uint64_t DroppedBytes() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<uint8_t> bytes_;
    bool online_;
    uint64_t dropped_ = 0;
};

}  // namespace ohmwise::remote
