/*
 * Builds link frames and cuts them back out of a byte stream, with FrameSum serving both
 * directions. Feed appends to the buffer; Next then tries the bytes at head_ until a frame passes
 * or more bytes are needed. One Feed can bring several frames, so a caller repeats Next until it
 * returns nullopt.
 */
#include "link/LinkFrame.h"

#include <algorithm>

namespace ohmwise::link {

uint32_t FrameSum(uint16_t length, std::span<const uint8_t> payload) {
    uint32_t sum = (length & 0xFFu) + (length >> 8);
    for (uint8_t b : payload) sum += b;
    return sum;
}

std::vector<uint8_t> BuildFrame(std::span<const uint8_t> payload) {
    // Cut before the length is computed: 65533 + 2 is exactly 65535, the largest value the cast
    // keeps.
    if (payload.size() > kMaxPayload) payload = payload.first(kMaxPayload);
    const auto length = static_cast<uint16_t>(payload.size() + 2);
    const uint32_t sum = FrameSum(length, payload);

    std::vector<uint8_t> frame;
    frame.reserve(payload.size() + kFrameOverhead);
    frame.push_back(kHeader0);
    frame.push_back(kHeader1);
    frame.push_back(static_cast<uint8_t>(length & 0xFF));
    frame.push_back(static_cast<uint8_t>(length >> 8));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(static_cast<uint8_t>(sum & 0xFF));
    frame.push_back(static_cast<uint8_t>((sum >> 8) & 0xFF));
    return frame;
}

std::vector<uint8_t> BuildFrame(std::initializer_list<uint8_t> payload) {
    return BuildFrame(std::span<const uint8_t>(payload.begin(), payload.size()));
}

void FrameScanner::Feed(std::span<const uint8_t> bytes) {
    if (head_ > 0 && head_ >= buffer_.size() / 2) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(head_));
        head_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void FrameScanner::Clear() {
    buffer_.clear();
    head_ = 0;
}

FrameScanner::Step FrameScanner::Examine(std::vector<uint8_t>* payload) {
    const uint8_t* p = buffer_.data() + head_;
    const size_t n = Pending();
    if (n == 0) return Step::NeedMore;
    if (p[0] != kHeader0) return Step::Slide;
    // A lone AB may get its CD from the next Feed, so it is kept rather than slid over.
    if (n < 2) return Step::NeedMore;
    if (p[1] != kHeader1) return Step::Slide;
    if (n < 4) return Step::NeedMore;
    const uint16_t length = static_cast<uint16_t>(p[2] | (p[3] << 8));
    // The length includes the two checksum bytes, so 3 means a payload of one byte. The upper
    // bound keeps a chance AB CD in noise from holding up the stream for as many as 65535 bytes.
    if (length < 3 || length + 4u > kMaxFrame) return Step::Slide;
    if (n < length + 4u) return Step::NeedMore;
    const std::span<const uint8_t> body(p + 4, length - 2u);
    const uint32_t checksum = p[length + 2] | (p[length + 3] << 8);
    // For AB CD 04 00 0A 01 0F 00 the sum is 4 + 0 + 10 + 1 = 15, which matches 0F 00.
    if (FrameSum(length, body) != checksum) return Step::Slide;
    payload->assign(body.begin(), body.end());
    head_ += length + 4u;
    return Step::Frame;
}

std::optional<std::vector<uint8_t>> FrameScanner::Next(size_t* slid) {
    std::vector<uint8_t> payload;
    for (;;) {
        switch (Examine(&payload)) {
            case Step::Frame:
                return payload;
            case Step::NeedMore:
                return std::nullopt;
            case Step::Slide:
                // Only one byte goes, because a real header may start inside the rejected bytes:
                // AB AB CD finds its header after one slide.
                ++head_;
                if (slid) ++*slid;
                break;
        }
    }
}

}  // namespace ohmwise::link
