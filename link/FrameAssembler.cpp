#include "link/FrameAssembler.h"

#include "link/LinkFrame.h"

namespace ohmwise::link {

bool FrameAssembler::Append(std::span<const uint8_t> chunk) {
    if (FReciveSL.Count() > kQueueLimit) {
        ++refusedChunks_;
        return false;
    }
    if (chunk.empty()) return true;
    DebugView* debug = Debug();
    if (debug == nullptr) {
        FReciveSL.Append(chunk);
        return true;
    }

    debug->mmo5Add(std::to_string(chunk.size()));
    for (uint8_t byte : chunk) {
        // A header pair split across two chunks still counts once.
        if (!FReciveSL.Empty() && FReciveSL.Byte(FReciveSL.Count() - 1) == kHeader0 &&
            byte == kHeader1) {
            ++FRecivecount;
            debug->stat1SetPanel(0, "Recive ABCD Count:" + std::to_string(FRecivecount));
        }
        FReciveSL.Append(byte);
    }
    debug->mmo1SetLines(FReciveSL.Texts());
    return true;
}

bool FrameAssembler::QueueStartsWithHeader() const {
    const auto q = FReciveSL.Bytes();
    if (q.empty()) return true;
    if (q[0] != kHeader0) return false;
    return q.size() == 1 || q[1] == kHeader1;
}

// Bytes ahead of the header that the resynchronisation leaves (a "CD" not
// preceded by "AB", or no header at all) would otherwise stay at the front for
// good and, once the queue is full, lock out every new chunk. Everything ahead
// of the first AB CD pair goes; with no pair, only a trailing AB is kept since
// its CD may be in the next chunk.
void FrameAssembler::DropStaleLeadingBytes() {
    if (QueueStartsWithHeader()) return;
    const auto q = FReciveSL.Bytes();
    for (size_t i = 1; i + 1 < q.size(); ++i) {
        if (q[i] == kHeader0 && q[i + 1] == kHeader1) {
            FReciveSL.DeleteFront(static_cast<int>(i));
            return;
        }
    }
    const bool trailingHeader = q.back() == kHeader0;
    FReciveSL.DeleteFront(FReciveSL.Count() - (trailingHeader ? 1 : 0));
}

void FrameAssembler::Resynchronise() {
    const auto q = FReciveSL.Bytes();
    for (size_t p = 0; p < q.size(); ++p) {
        if (q[p] != kHeader1) continue;
        if (p > 0 && q[p - 1] == kHeader0) FReciveSL.DeleteFront(static_cast<int>(p - 1));
        break;
    }
    DropStaleLeadingBytes();
}

AssembledFrame FrameAssembler::Next() {
    AssembledFrame result;
    Resynchronise();
    if (FReciveSL.Count() < 4) return result;

    const int length = FReciveSL.Byte(2) | (FReciveSL.Byte(3) << 8);
    if (FReciveSL.Byte(0) != kHeader0 || FReciveSL.Byte(1) != kHeader1) return result;
    if (FReciveSL.Count() < length + 4) {
        // Over the limit no chunk is accepted any more, so a frame that is
        // still incomplete can never complete: its header is noise.
        if (FReciveSL.Count() > kQueueLimit) FReciveSL.DeleteFront(1);
        return result;
    }

    result.frame.AssignFrom(FReciveSL, 0, length + 4);
    const auto frame = result.frame.Bytes();  // exactly length + 4 entries
    int32_t sum = 0;
    for (int i = 2; i <= length + 1; ++i) sum += frame[static_cast<size_t>(i)];
    const int32_t checksum =
        frame[static_cast<size_t>(length + 3)] * 256 + frame[static_cast<size_t>(length + 2)];
    FReciveSL.DeleteFront(length + 4);

    DebugView* debug = Debug();
    if (sum != checksum) {
        if (debug != nullptr) debug->mmo2Add("数据完整,校检错误,清除数据,退出");
        result.status = FrameStatus::Dropped;
        return result;
    }
    if (debug != nullptr) {
        for (int i = 0; i < length + 4; ++i) debug->mmo2Add("数据完整,校检正确,分析数据");
    }
    result.status = FrameStatus::Frame;
    return result;
}

}  // namespace ohmwise::link
