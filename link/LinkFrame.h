#pragma once
// The link frame, the same in both directions:
//
//   byte 0..1    AB CD            header
//   byte 2..3    L  (LE16)        bytes after the length field: payload + 2
//   byte 4..L+1  payload          byte 4 is the command code
//   byte L+2..3  checksum (LE16)  sum of bytes 2..L+1 (length and payload)
//
// Example: payload 0A 01 -> AB CD 04 00 0A 01 0F 00.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ohmwise::link {

inline constexpr uint8_t kHeader0 = 0xAB;
inline constexpr uint8_t kHeader1 = 0xCD;
inline constexpr size_t kFrameOverhead = 6;  // header, length, checksum
// The payload must fit the 16-bit length together with the checksum.
inline constexpr size_t kMaxPayload = 0xFFFF - 2;

// Sum of the length bytes and the payload. The receiver compares this sum as
// an integer with the 16-bit checksum field, so a frame whose sum exceeds
// 0xFFFF is never accepted (only payloads of more than ~256 bytes get there).
uint32_t FrameSum(uint16_t length, std::span<const uint8_t> payload);

// Header, length, payload and checksum for a payload of at most kMaxPayload
// bytes (longer payloads are cut there). The checksum field holds the low 16
// bits of FrameSum.
std::vector<uint8_t> BuildFrame(std::span<const uint8_t> payload);
std::vector<uint8_t> BuildFrame(std::initializer_list<uint8_t> payload);

// A stream cutter for peers that read frames straight from bytes (the
// stand-in meter): one accumulator with three outcomes per step.
class FrameScanner {
public:
    enum class Step { Frame, NeedMore, Slide };

    void Feed(std::span<const uint8_t> bytes);

    // Takes the next frame's payload out of the buffer, sliding over bytes
    // that cannot start a valid frame. Returns nullopt when more bytes are
    // needed. `slid` counts bytes thrown away while looking.
    std::optional<std::vector<uint8_t>> Next(size_t* slid = nullptr);

    size_t Pending() const { return buffer_.size() - head_; }
    void Clear();

    // Frames longer than this are taken as noise rather than waited for.
    static constexpr size_t kMaxFrame = 1024;

private:
    Step Examine(std::vector<uint8_t>* payload);

    std::vector<uint8_t> buffer_;
    size_t head_ = 0;
};

}  // namespace ohmwise::link
