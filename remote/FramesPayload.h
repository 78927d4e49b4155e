#pragma once
// A payload of TOPIC/frames as a publisher sends it: whole link frames one
// after another, as they came from its cable (link/LinkFrame.h):
//
//   AB CD | L (LE16) | L - 2 payload bytes | checksum (LE16)   = L + 4 bytes
//
// It comes from the network and is only checked here as far as the receive
// path needs: its frames go through the same assembler as a cable's bytes,
// which checks each sum and passes over noise. What the assembler cannot
// know is where a payload ends: a frame cut off at the end would take the
// first bytes of the next payload as its own and lose that frame with it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ohmwise::remote {

// A payload larger than this is no frames payload of a meter: dropped whole.
inline constexpr size_t kFramesPayloadLimit = 64 * 1024;

// The part of `payload` to hand on: empty above the limit; else all of it
// up to the start of a frame that it cuts off (a header whose length runs
// past the end, a header cut itself, a lone AB at the very end).
std::span<const uint8_t> UsableFrames(std::span<const uint8_t> payload);

}  // namespace ohmwise::remote
