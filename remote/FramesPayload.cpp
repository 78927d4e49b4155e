/*
 * Walks a payload by its length fields and returns the part before a frame that runs past the end.
 * Noise between frames is stepped over but stays in the result.
 */
#include "remote/FramesPayload.h"

#include "link/LinkFrame.h"

namespace ohmwise::remote {

namespace {

// Header, length field and checksum around the L - 2 payload bytes.
constexpr size_t kLengthFieldEnd = 4;

}  // namespace

std::span<const uint8_t> UsableFrames(std::span<const uint8_t> payload) {
    if (payload.size() > kFramesPayloadLimit) return {};
    const size_t size = payload.size();
    size_t at = 0;
    while (at < size) {
        if (payload[at] != link::kHeader0) {
            ++at;
            continue;
        }
        if (at + 1 == size) return payload.first(at);  // AB, its CD cut off
        if (payload[at + 1] != link::kHeader1) {
            ++at;
            continue;
        }
        if (at + kLengthFieldEnd > size) return payload.first(at);
        const size_t length = payload[at + 2] | (size_t{payload[at + 3]} << 8);
        // L = 5 makes a frame of 9 bytes: from at = 0, a 12-byte payload is walked on from 9, an
        // 8-byte one yields nothing.
        const size_t end = at + kLengthFieldEnd + length;
        if (end > size) return payload.first(at);
        at = end;
    }
    return payload;
}

}  // namespace ohmwise::remote
