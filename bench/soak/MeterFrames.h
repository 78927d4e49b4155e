#pragma once
// The frames in what the stand-in meter transmits:
//   AB CD, length (2 bytes LE, payload + checksum), payload (code first),
//   checksum (2 bytes LE).

#include <cstddef>
#include <cstdint>
#include <span>

namespace ohmwise::bench {

// Hands each whole frame at the front of `bytes` to `each`, in order, and
// returns how many bytes they took; what follows is no whole frame.
template <typename Each>
size_t ForEachFrame(std::span<const uint8_t> bytes, Each&& each) {
    size_t at = 0;
    while (at + 5 <= bytes.size() && bytes[at] == 0xAB && bytes[at + 1] == 0xCD) {
        const size_t size = 4 + (bytes[at + 2] | (bytes[at + 3] << 8));
        if (at + size > bytes.size()) break;
        each(bytes.subspan(at, size));
        at += size;
    }
    return at;
}

}  // namespace ohmwise::bench
