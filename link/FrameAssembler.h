#pragma once
// The receive queue `FReciveSL` and the cutting of whole frames out of it.
//
//   frame: AB CD | length (LE16) | payload: `length - 2` bytes | checksum (LE16)
//   checksum = sum of the length and payload bytes (entries 2 .. length + 1)
//
// Chunks go in as the cable delivers them; each Next() takes at most one
// frame out: a verified frame, "need more" (nothing whole yet) or "dropped"
// (a whole frame whose checksum failed, removed from the queue).

#include <cstdint>
#include <span>

#include "link/ByteTextList.h"
#include "link/DebugView.h"

namespace ohmwise::link {

enum class FrameStatus { Frame, NeedMore, Dropped };

struct AssembledFrame {
    FrameStatus status = FrameStatus::NeedMore;
    ByteTextList frame;  // header to checksum, when status is Frame
};

class FrameAssembler {
public:
    // A chunk is accepted only while the queue holds at most this many entries.
    static constexpr int kQueueLimit = 100;

    // `debug` may be null: no debug output.
    explicit FrameAssembler(const DebugChannel* debug = nullptr) : debug_(debug) {}

    // Appends a chunk the cable delivered (`CP21101ReceiveData`); false when
    // the queue is over its limit and the chunk is lost whole.
    bool Append(std::span<const uint8_t> chunk);
    AssembledFrame Next();
    void Clear() { FReciveSL.Clear(); }

    // Chunks refused because the queue was over its limit.
    int64_t RefusedChunks() const { return refusedChunks_; }

    ByteTextList FReciveSL;
    // Header pairs seen on arrival and frames taken, while debugging.
    int32_t FRecivecount = 0;
    int32_t FAnalySisCount = 0;

private:
    void Resynchronise();
    void DropStaleLeadingBytes();
    bool QueueStartsWithHeader() const;
    DebugView* Debug() const { return debug_ != nullptr ? debug_->Active() : nullptr; }

    const DebugChannel* debug_;
    int64_t refusedChunks_ = 0;
};

}  // namespace ohmwise::link
